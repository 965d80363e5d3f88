#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <frei0r.h>
}

namespace frayline {

// A frei0r module opened as a client opens one: dlopen, the f0r_* entry
// points looked up, f0r_init called; f0r_deinit and dlclose on destruction.
// Each distinct path is a separate copy with its own state.
class Frei0rModule {
public:
    explicit Frei0rModule(const std::string& path);
    ~Frei0rModule();

    Frei0rModule(const Frei0rModule&) = delete;
    Frei0rModule& operator=(const Frei0rModule&) = delete;

    int (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*get_plugin_info)(f0r_plugin_info_t*) = nullptr;
    void (*get_param_info)(f0r_param_info_t*, int) = nullptr;
    f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*set_param_value)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*get_param_value)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;

private:
    void* handle_ = nullptr;
};

}  // namespace frayline
