/*
 * Helpers for reading GL errors and strings, and a test of whether the current context accepts
 * immediate-mode drawing. GlErrorCheck drains glGetError before a step and collects what the step
 * raised after it.
 */
#include "host/GLCheck.h"

#include <cstdio>

#include "host/HostError.h"

namespace frayline {

std::string GlErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    }
    // Codes not listed are printed in hex, with at least four digits.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", error);
    return hex;
}

namespace {

// A context that is lost may answer an error for ever: a bounded loop.
constexpr int MostErrors = 16;

}  // namespace

GlErrorCheck::GlErrorCheck()
{
    // Discards up to MostErrors pending errors so that they are not charged to the next step.
    for (int i = 0; i < MostErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
}

std::string GlErrorCheck::Raised(GLenum tolerated)
{
    std::string names;
    GLenum error = glGetError();
    // A tolerated error is still read, and so cleared, but it is left out of the names.
    for (int i = 0; i < MostErrors && error != GL_NO_ERROR; ++i, error = glGetError())
        if (error != tolerated)
            names += (names.empty() ? "" : ", ") + GlErrorName(error);
    return names;
}

void GlErrorCheck::Check(const std::string& what)
{
    const std::string names = Raised();
    if (!names.empty())
        throw HostError(what + ": " + names);
}

std::string GlString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::string CompatibilityProblem(GLenum tolerated)
{
    const std::string version = GlString(GL_VERSION);
    int major = 0, minor = 0;
    // A version that cannot be parsed leaves major and minor at 0, which skips the profile query.
    std::sscanf(version.c_str(), "%d.%d", &major, &minor);
    // Profiles exist from 3.2 on; anything older is compatibility by nature.
    if (major > 3 || (major == 3 && minor >= 2)) {
        GLint mask = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        if (!(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT))
            return "the driver gave a context without the compatibility profile (" + version + ")";
    }
    // Made before glBegin so that errors already pending are not blamed on the draw.
    GlErrorCheck errors;
    glBegin(GL_TRIANGLES);
    glEnd();
    const std::string raised = errors.Raised(tolerated);
    return raised.empty() ? "" : "glBegin/glEnd raised " + raised + " (" + version + ")";
}

}  // namespace frayline
