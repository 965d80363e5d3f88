// How the plugin's GL entry points past OpenGL 1.1 get bound (the four 1.1
// names it calls come from the system's GL library, linked: platform/GL.h).
//
// The generated loader binds each entry point on its own first call. Left to
// itself, that puts the first lookup of glMultiTexCoord2f inside the frame's
// glBegin/glEnd pair, where some drivers refuse it: Wine's
// wglGetProcAddress answers null there, and the call then jumps to address
// 0. So the loader is given a resolver that, at the first call through any
// entry point (the program creation of the first FF_INSTANTIATEGL, outside
// any glBegin), looks up every entry point the plugin uses in the context
// current then, once per process. Later first calls take the stored address.
// Nothing here needs a context at load time: installing the resolver only
// stores a function pointer.

#include "platform/GLLoader.h"

#include <cstdint>
#include <cstring>

#include "platform/GL.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace frayline::loader {

const char* const entryPoints[] = {
    // OpenGL 1.3
    "glActiveTexture", "glMultiTexCoord2f",
    // OpenGL 2.0
    "glCreateProgram", "glCreateShader", "glShaderSource", "glCompileShader", "glGetShaderiv",
    "glGetShaderInfoLog", "glAttachShader", "glLinkProgram", "glGetProgramiv", "glUseProgram",
    "glGetUniformLocation", "glUniform1i", "glUniform1f", "glUniform2f", "glDeleteShader",
    "glDeleteProgram"};
const unsigned entryPointCount = sizeof entryPoints / sizeof entryPoints[0];

Proc Usable(Proc proc)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(proc);
    if (address == 1 || address == 2 || address == 3 || address == UINTPTR_MAX)
        return nullptr;
    return proc;
}

Proc Resolve(const char* name, Lookup context, Lookup library)
{
    Proc proc = context != nullptr ? Usable(context(name)) : nullptr;
    if (proc == nullptr && library != nullptr)
        proc = Usable(library(name));
    return proc;
}

}  // namespace frayline::loader

namespace {

using frayline::loader::entryPointCount;
using frayline::loader::entryPoints;
using frayline::loader::Proc;

GLADapiproc boundEntryPoints[sizeof entryPoints / sizeof entryPoints[0]];
bool entryPointsBound = false;

#if defined(_WIN32)

// Linked, so already loaded: this only takes a handle to it.
HMODULE SystemLibrary()
{
    static HMODULE library = LoadLibraryA("opengl32.dll");
    return library;
}

Proc ContextProcAddress(const char* name)
{
    using WglGetProcAddress = PROC(WINAPI*)(LPCSTR);
    static WglGetProcAddress wglGetProc =
        SystemLibrary() == nullptr ? nullptr
                                   : reinterpret_cast<WglGetProcAddress>(reinterpret_cast<Proc>(
                                         GetProcAddress(SystemLibrary(), "wglGetProcAddress")));
    return wglGetProc != nullptr ? reinterpret_cast<Proc>(wglGetProc(name)) : nullptr;
}

Proc LibraryProcAddress(const char* name)
{
    return SystemLibrary() != nullptr
               ? reinterpret_cast<Proc>(GetProcAddress(SystemLibrary(), name))
               : nullptr;
}

#else

// libGL.so.1 is linked, so this finds the loaded library.
void* SystemLibrary()
{
    static void* library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    return library;
}

Proc ContextProcAddress(const char* name)
{
    using GetProcAddress = Proc (*)(const unsigned char*);
    static GetProcAddress getProc =
        SystemLibrary() == nullptr
            ? nullptr
            : reinterpret_cast<GetProcAddress>(dlsym(SystemLibrary(), "glXGetProcAddressARB"));
    return getProc != nullptr ? getProc(reinterpret_cast<const unsigned char*>(name)) : nullptr;
}

Proc LibraryProcAddress(const char* name)
{
    return SystemLibrary() != nullptr ? reinterpret_cast<Proc>(dlsym(SystemLibrary(), name))
                                      : nullptr;
}

#endif

GLADapiproc SystemProcAddress(const char* name)
{
    return reinterpret_cast<GLADapiproc>(
        frayline::loader::Resolve(name, ContextProcAddress, LibraryProcAddress));
}

GLADapiproc BindOnFirstUse(const char* name)
{
    if (!entryPointsBound) {
        for (unsigned i = 0; i < entryPointCount; ++i)
            boundEntryPoints[i] = SystemProcAddress(entryPoints[i]);
        entryPointsBound = true;
    }
    for (unsigned i = 0; i < entryPointCount; ++i) {
        if (std::strcmp(name, entryPoints[i]) == 0)
            return boundEntryPoints[i];
    }
    return SystemProcAddress(name);
}

struct InstallResolver {
    InstallResolver() { gladSetGLOnDemandLoader(BindOnFirstUse); }
};

// After the descriptor (101) and the shader texts (102).
__attribute__((init_priority(103))) InstallResolver installResolver;

}  // namespace
