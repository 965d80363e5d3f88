#pragma once

// The plugin's one way to OpenGL. Nothing may include <GL/gl.h> before it.
//
// Two kinds of entry point:
//  - The four OpenGL 1.1 names the plugin draws with (glBindTexture,
//    glBegin, glEnd, glVertex2f) are called straight from the system's GL
//    library, which the plugin links: opengl32.dll on Windows, libGL.so.1 on
//    Linux. Every GL library exports the 1.1 names, and wglGetProcAddress is
//    not meant for them (some Windows drivers answer 1, 2, 3 or -1 for a
//    name they do not serve, and a call would jump there).
//  - Everything past 1.1 goes through the generated on-demand loader
//    (platform/GLLoader.cpp).
#include <glad/gl.h>

#undef glBindTexture
#undef glBegin
#undef glEnd
#undef glVertex2f

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define FRAYLINE_GL_IMPORT __declspec(dllimport)
#else
#define FRAYLINE_GL_IMPORT
#endif

FRAYLINE_GL_IMPORT void GLAD_API_PTR glBindTexture(GLenum target, GLuint texture);
FRAYLINE_GL_IMPORT void GLAD_API_PTR glBegin(GLenum mode);
FRAYLINE_GL_IMPORT void GLAD_API_PTR glEnd(void);
FRAYLINE_GL_IMPORT void GLAD_API_PTR glVertex2f(GLfloat x, GLfloat y);

#ifdef __cplusplus
}
#endif
