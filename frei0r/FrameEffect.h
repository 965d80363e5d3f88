#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/PluginEffect.h"

namespace frayline {

// The shipped FFGL plugin binary as the frei0r module sees it: loaded once
// per process from beside the module, initialised, with its parameter table
// read and described in frei0r's terms. Needs no GL context.
class FrameEffect {
public:
    struct Parameter {
        std::string name;         // the plugin's name without outer blanks
        uint32_t ffglType;        // FF_TYPE_STANDARD or FF_TYPE_BOOLEAN
        int frei0rType;           // F0R_PARAM_DOUBLE or F0R_PARAM_BOOL
        std::string explanation;  // one line
        float defaultValue;       // what the plugin starts with
    };

    // Throws HostError with one line when the binary is missing, is not an
    // OpenGL effect, or has a parameter frei0r cannot show.
    explicit FrameEffect(const std::string& path);

    FrameEffect(const FrameEffect&) = delete;
    FrameEffect& operator=(const FrameEffect&) = delete;

    const PluginLibrary& Library() const { return effect_.Library(); }
    const std::vector<Parameter>& Parameters() const { return parameters_; }

private:
    PluginEffect effect_;
    std::vector<Parameter> parameters_;
};

}  // namespace frayline
