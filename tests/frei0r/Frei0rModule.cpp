/*
 * Opens a frei0r module as a client would: dlopen with RTLD_NOW and RTLD_LOCAL, each f0r_* entry
 * point looked up by name into the public function pointers, then f0r_init. The destructor calls
 * f0r_deinit before dlclose.
 */
#include "Frei0rModule.h"

#include <dlfcn.h>

#include <stdexcept>

namespace frayline {
namespace {

// Casts the dlsym result to the pointer's own type; a null result throws, naming the symbol.
template <typename Function> void Find(void* handle, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        throw std::runtime_error(std::string("the module lacks ") + name);
}

}  // namespace

Frei0rModule::Frei0rModule(const std::string& path)
{
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw std::runtime_error(dlerror());
    try {
        Find(handle_, init, "f0r_init");
        Find(handle_, deinit, "f0r_deinit");
        Find(handle_, get_plugin_info, "f0r_get_plugin_info");
        Find(handle_, get_param_info, "f0r_get_param_info");
        Find(handle_, construct, "f0r_construct");
        Find(handle_, destruct, "f0r_destruct");
        Find(handle_, set_param_value, "f0r_set_param_value");
        Find(handle_, get_param_value, "f0r_get_param_value");
        Find(handle_, update, "f0r_update");
    } catch (...) {
        // A throwing constructor never runs the destructor, so the handle is closed here before
        // rethrowing.
        dlclose(handle_);
        throw;
    }
    // Runs only after every lookup succeeds, so a failed construction never leaves an init without
    // its deinit.
    init();
}

Frei0rModule::~Frei0rModule()
{
    // Must come before dlclose, which unmaps the code deinit points into.
    deinit();
    dlclose(handle_);
}

}  // namespace frayline
