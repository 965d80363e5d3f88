#pragma once

#include <string>

#include "host/HostError.h"

namespace frayline {

// A headless OpenGL compatibility context (EGL), current on the constructing
// thread. Without a window there is no default framebuffer: render into a
// RenderTarget.
//
// The display comes from Mesa's surfaceless platform where EGL offers it (it
// picks the render node of a GPU, or llvmpipe). Drivers without it, such as
// NVIDIA's, get EGL's device platform (EGL_EXT_platform_device) instead, on
// the first device that is not a software renderer. FRAYLINE_EGL_PLATFORM=
// device in the environment forces the device platform, so the fallback can
// be exercised on Mesa, whose software device serves it too; any other
// value than "device" or "surfaceless" is refused as "no EGL display".
//
// The plugin draws with immediate mode and the fixed-function matrices, so
// the context is checked after creation: the compatibility bit must be in
// GL_CONTEXT_PROFILE_MASK and glBegin/glEnd must raise no error. A core
// context would otherwise fail quietly and read back garbage.
//
// Textures and render targets must be destroyed before their context.
class GLContext {
public:
    // What to ask the driver for. The defaults are what the host needs; the
    // others exist so the failure paths can be exercised.
    struct Request {
        // The EGL platform given to eglGetPlatformDisplay; 0 chooses as
        // described above. EGL_PLATFORM_DEVICE_EXT takes the first device.
        unsigned eglPlatform = 0;
        // Ask for a 3.3 core context instead of the compatibility profile.
        bool coreProfile = false;
        // An initialised EGLDisplay of the application's to make the context
        // on, such as the one its own context lives on; null chooses one as
        // described above (and eglPlatform applies).
        void* display = nullptr;
        // An EGLContext on that display whose objects (textures, buffers)
        // the new context shares, so a plugin can draw from and into the
        // application's textures; null shares nothing.
        void* shareContext = nullptr;
    };

    // Throws HostError: "no EGL display: ..." or "no OpenGL compatibility context: ...".
    // A request with a share context the driver will not share with is the
    // latter.
    GLContext();
    explicit GLContext(const Request& request);
    ~GLContext();

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes this context current on the calling thread.
    void MakeCurrent();

    // Lets go of the context now rather than at destruction: the calling
    // thread releases it if it is current there, and EGL deletes it. Throws
    // HostError with one line when EGL refuses to release it (the context is
    // deleted all the same); the destructor says nothing of such a failure.
    void Close();

    // This context current on the calling thread for the scope's life; then
    // whatever EGL context the thread had before is current again (usually
    // none), so a host application's own GL is left as it was found.
    class Scope {
    public:
        explicit Scope(GLContext& context);
        // Only remembers what is current, to put it back at the end.
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        void* display_;
        void* context_;
        void* draw_;
        void* read_;
    };

    // "surfaceless" or "device": the EGL platform the display came from;
    // "application" for a display given in the request.
    const char* Platform() const { return platform_; }

    // GL_RENDERER and GL_VERSION, read in this context (made current if it is not).
    std::string Renderer() const;
    std::string Version() const;

    // The address of a GL entry point the loader does not cover (those past
    // GL 2.0, such as the framebuffer objects), or null. Cast it to the
    // entry point's type before calling it.
    using Proc = void (*)();
    static Proc ProcAddress(const char* name);

    // ProcAddress, cast to the type of `function`; throws HostError ("the
    // OpenGL driver lacks <name>") where the driver has no such entry point.
    template <typename Function> static void FindProc(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(ProcAddress(name));
        if (!function)
            throw HostError(std::string("the OpenGL driver lacks ") + name);
    }

private:
    void Current() const;
    // Releases the context from the calling thread and deletes it: what the
    // platform refused, or "" when all went well.
    std::string Release();

    void* display_ = nullptr;
    void* context_ = nullptr;
    const char* platform_ = "surfaceless";
};

}  // namespace frayline
