/*
 * Builds a headless EGL OpenGL context and keeps the thread's EGL state tidy around it. The
 * constructor picks a display (the application's, Mesa's surfaceless platform, or a device),
 * initialises it, and creates a context on the first 8-bit RGBA config. It then makes the context
 * current and rejects it if CompatibilityProblem finds fault, undoing everything on failure.
 * Release is the single path that unbinds and destroys the context, shared by the destructor,
 * Close and the failed constructor. Scope puts back whatever was current before.
 */
#include "host/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/GLCheck.h"
#include "host/HostError.h"
#include "platform/GL.h"

#ifndef GL_INVALID_FRAMEBUFFER_OPERATION
// Defined here when the headers lack it, because it is the error the compatibility check tolerates
// on a surfaceless context.
#define GL_INVALID_FRAMEBUFFER_OPERATION 0x0506
#endif

namespace frayline {
namespace {

std::string EglErrorName(EGLint error)
{
    switch (error) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    }
    // Codes not named above are printed in hex.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(error));
    return hex;
}

[[noreturn]] void NoDisplay(const std::string& why)
{
    throw HostError("no EGL display: " + why);
}

// Matches only whole names. Looking for EGL_EXT_device in "EGL_EXT_device_enumeration" finds the
// text, but the next character is '_', so the search moves past it. A null list gives false.
bool HasExtension(const char* list, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)); at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

std::string PlatformName(EGLenum platform)
{
    if (platform == EGL_PLATFORM_SURFACELESS_MESA)
        return "EGL_PLATFORM_SURFACELESS_MESA";
    if (platform == EGL_PLATFORM_DEVICE_EXT)
        return "EGL_PLATFORM_DEVICE_EXT";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", platform);
    return hex;
}

// A display on EGL's device platform: the first device that is not a
// software renderer, else the first device (Mesa's llvmpipe).
EGLDisplay DeviceDisplay()
{
    // Both device entry points are fetched at run time. If either is absent, there is no display
    // at all.
    const auto queryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    const auto queryString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
        eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDevices || !queryString)
        NoDisplay("EGL offers neither the surfaceless platform nor device enumeration "
                  "(EGL_EXT_device_enumeration)");
    // Only the first 16 devices the driver lists are looked at.
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!queryDevices(16, devices, &count) || count < 1)
        NoDisplay("eglQueryDevicesEXT lists no device (" + EglErrorName(eglGetError()) + ")");
    EGLDeviceEXT chosen = devices[0];
    // Devices whose extension string names EGL_MESA_device_software are passed over. If every
    // device is one, the first stands.
    for (EGLint i = 0; i < count; ++i)
        if (!HasExtension(queryString(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software")) {
            chosen = devices[i];
            break;
        }
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, chosen, nullptr);
    if (display == EGL_NO_DISPLAY)
        NoDisplay("eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT) failed (" +
                  EglErrorName(eglGetError()) + ")");
    return display;
}

[[noreturn]] void NoContext(const std::string& why)
{
    throw HostError("no OpenGL compatibility context: " + why);
}

}  // namespace

GLContext::GLContext() : GLContext(Request{})
{
}

GLContext::GLContext(const Request& request)
{
    // The variable is checked first. Unset or empty means no choice, and any value other than the
    // two names fails at once.
    const char* forced = std::getenv("FRAYLINE_EGL_PLATFORM");
    if (forced && *forced && std::strcmp(forced, "device") != 0 &&
        std::strcmp(forced, "surfaceless") != 0)
        NoDisplay(std::string("FRAYLINE_EGL_PLATFORM=") + forced +
                  " is no platform this host knows (surfaceless or device)");
    // A platform in the request wins. The environment's "device" applies only when the request
    // leaves eglPlatform at 0.
    const bool forceDevice = request.eglPlatform == EGL_PLATFORM_DEVICE_EXT ||
                             (!request.eglPlatform && forced && !std::strcmp(forced, "device"));
    const EGLenum platform = forceDevice           ? EGLenum(EGL_PLATFORM_DEVICE_EXT)
                             : request.eglPlatform ? request.eglPlatform
                                                   : EGLenum(EGL_PLATFORM_SURFACELESS_MESA);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (request.display) {
        // An application's display is used as given, with no platform choice.
        display = static_cast<EGLDisplay>(request.display);
        platform_ = "application";
    } else if (platform == EGL_PLATFORM_SURFACELESS_MESA &&
               !HasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                             "EGL_MESA_platform_surfaceless")) {
        // NVIDIA's driver, for one, has no surfaceless platform.
        display = DeviceDisplay();
        platform_ = "device";
    } else if (platform == EGL_PLATFORM_DEVICE_EXT) {
        display = DeviceDisplay();
        platform_ = "device";
    } else {
        // Any other platform, including surfaceless when its extension is present, takes that
        // platform's default display.
        display = eglGetPlatformDisplay(platform, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
            NoDisplay("eglGetPlatformDisplay(" + PlatformName(platform) + ") failed (" +
                      EglErrorName(eglGetError()) + ")");
    }
    // The display stays initialised for the life of the process: EGL does
    // not count eglInitialize calls, so terminating it would pull it from
    // under every other context on it (and Mesa leaks on terminate anyway).
    // Initialising an initialised display is harmless.
    EGLint eglMajor = 0, eglMinor = 0;
    if (!eglInitialize(display, &eglMajor, &eglMinor))
        NoDisplay("eglInitialize failed (" + EglErrorName(eglGetError()) + ")");
    // Stored before the try block so that Release, called on failure, destroys the context on this
    // display.
    display_ = display;

    // From here on a failure must give back what it made, and leave current
    // whatever context was current before.
    const EGLDisplay previousDisplay = eglGetCurrentDisplay();
    // The state current before is captured ahead of MakeCurrent so that the catch can put it back.
    const EGLContext previousContext = eglGetCurrentContext();
    const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
    const EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
    try {
        // Selects desktop OpenGL, rather than OpenGL ES, for contexts this thread creates.
        if (!eglBindAPI(EGL_OPENGL_API))
            NoContext("eglBindAPI(EGL_OPENGL_API) failed (" + EglErrorName(eglGetError()) + ")");

        const EGLint configAttributes[] = {
            EGL_SURFACE_TYPE,
            EGL_PBUFFER_BIT,
            EGL_RENDERABLE_TYPE,
            EGL_OPENGL_BIT,
            EGL_RED_SIZE,
            8,
            EGL_GREEN_SIZE,
            8,
            EGL_BLUE_SIZE,
            8,
            EGL_ALPHA_SIZE,
            8,
            EGL_NONE,
        };
        EGLConfig config = nullptr;
        EGLint configs = 0;
        // Only the first matching config is taken. A call that succeeds but finds none counts as a
        // failure too.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
            NoContext("no EGL config for desktop OpenGL with 8-bit RGBA (" +
                      EglErrorName(eglGetError()) + ")");

        // Without a version the driver gives its highest compatibility
        // version; the profile is still asked for explicitly.
        const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        const EGLint core[] = {
            EGL_CONTEXT_MAJOR_VERSION,
            3,
            EGL_CONTEXT_MINOR_VERSION,
            3,
            EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
            EGL_NONE,
        };
        // The share context, if any, is passed through. The attribute list picks core 3.3 or the
        // compatibility profile.
        EGLContext context = eglCreateContext(
            display, config,
            request.shareContext ? static_cast<EGLContext>(request.shareContext) : EGL_NO_CONTEXT,
            request.coreProfile ? core : compatibility);
        if (context == EGL_NO_CONTEXT)
            NoContext("eglCreateContext failed (" + EglErrorName(eglGetError()) + ")");
        // Set before MakeCurrent so that any failure from here on is cleaned up by Release in the
        // catch.
        context_ = context;
        MakeCurrent();

        // A surfaceless context has no default framebuffer, so drawing into
        // it is refused as an invalid framebuffer operation; that is expected.
        const std::string problem = CompatibilityProblem(GL_INVALID_FRAMEBUFFER_OPERATION);
        if (!problem.empty())
            NoContext(problem);
    } catch (...) {
        (void)Release();
        // After Release drops and deletes the new context, the previous context is made current
        // again only if there was one. The error then propagates.
        if (previousContext != EGL_NO_CONTEXT)
            eglMakeCurrent(previousDisplay, previousDraw, previousRead, previousContext);
        throw;
    }
}

GLContext::~GLContext()
{
    (void)Release();
}

void GLContext::Close()
{
    // Release has deleted the context either way: only the refusal to unbind it is reported.
    const std::string refused = Release();
    if (!refused.empty())
        throw HostError("cannot let go of the OpenGL context: " + refused);
}

std::string GLContext::Release()
{
    // Once released there is nothing to do, so Close followed by the destructor releases only
    // once.
    if (!context_)
        return "";
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    std::string refused;
    // The context is unbound only if it is current on this thread. If that fails, the reason is
    // kept but the context is still destroyed.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_) &&
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
        refused = "eglMakeCurrent refused (" + EglErrorName(eglGetError()) + ")";
    eglDestroyContext(display, static_cast<EGLContext>(context_));
    context_ = nullptr;
    return refused;
}

void GLContext::MakeCurrent()
{
    Current();
}

// Captures the display, the context and both surfaces current on this thread.
GLContext::Scope::Scope()
    : display_(eglGetCurrentDisplay()), context_(eglGetCurrentContext()),
      draw_(eglGetCurrentSurface(EGL_DRAW)), read_(eglGetCurrentSurface(EGL_READ))
{
}

GLContext::Scope::Scope(GLContext& context) : Scope()
{
    context.Current();
}

GLContext::Scope::~Scope()
{
    // When nothing was current before, the thread is left with no context on whichever display it
    // has now.
    if (context_ != EGL_NO_CONTEXT)
        eglMakeCurrent(display_, draw_, read_, context_);
    else if (EGLDisplay current = eglGetCurrentDisplay(); current != EGL_NO_DISPLAY)
        eglMakeCurrent(current, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GLContext::Current() const
{
    // Already current: no EGL call is made.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_))
        return;
    // Bound with no draw or read surface, because there is no default framebuffer.
    if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context_)))
        throw HostError("cannot make the OpenGL context current (" + EglErrorName(eglGetError()) +
                        ")");
}

std::string GLContext::Renderer() const
{
    Current();
    return GlString(GL_RENDERER);
}

std::string GLContext::Version() const
{
    Current();
    return GlString(GL_VERSION);
}

// Entry points come from eglGetProcAddress, and the result is null where it knows no such name.
GLContext::Proc GLContext::ProcAddress(const char* name)
{
    return eglGetProcAddress(name);
}

}  // namespace frayline
