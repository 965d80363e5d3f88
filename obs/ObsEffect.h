#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/PluginEffect.h"

namespace frayline {

// The shipped FFGL plugin binary as the OBS filter sees it: loaded once per
// module from beside it on the virtual clock, initialised, with its
// parameter table read and described in OBS's terms. Needs no GL context.
class ObsEffect {
public:
    struct Parameter {
        std::string key;    // the settings key: the name in lower case, '_' for blanks
        std::string label;  // the plugin's name without outer blanks
        bool isSwitch;      // FF_TYPE_BOOLEAN: a checkbox; else a slider from 0 to 1
        float defaultValue;
    };

    // Throws HostError with one line when the binary is missing, is not an
    // OpenGL effect, does not read the counter the host sets, or has a
    // parameter OBS cannot show as a slider or a checkbox.
    explicit ObsEffect(const std::string& path);

    ObsEffect(const ObsEffect&) = delete;
    ObsEffect& operator=(const ObsEffect&) = delete;

    const PluginLibrary& Library() const { return effect_.Library(); }
    const std::vector<Parameter>& Parameters() const { return parameters_; }

private:
    PluginEffect effect_;
    std::vector<Parameter> parameters_;
};

}  // namespace frayline
