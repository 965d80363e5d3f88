#pragma once

// How the loader turns a name into an address (platform/GLLoader.cpp), open
// to the unit tests so that a driver's odd answers can be fed to it.
namespace frayline::loader {

using Proc = void (*)();
using Lookup = Proc (*)(const char* name);

// The OpenGL entry points past 1.1 the plugin calls, by their standard
// names; the loader binds all of them at the first call through any.
extern const char* const entryPoints[];
extern const unsigned entryPointCount;

// An address a driver's lookup answered, or null when the answer means
// "not here": null itself, or 1, 2, 3 or -1, which some Windows drivers'
// wglGetProcAddress answer instead of null.
Proc Usable(Proc proc);

// The address of one entry point: the context's lookup (wglGetProcAddress,
// glXGetProcAddressARB) first, then, where that has nothing, the GL
// library's own export; answers that mean "not here" count as null.
Proc Resolve(const char* name, Lookup context, Lookup library);

}  // namespace frayline::loader
