#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/PluginLibrary.h"

namespace frayline {

// A plugin binary made ready to draw: loaded, initialised, checked to be an
// OpenGL effect, with its parameter table read once. What every front end of
// the host needs before it makes an instance; needs no GL context.
// Text without blanks (spaces, tabs) at either end: parameter names as
// people see and type them.
std::string Trim(const std::string& text);

// The plugin binary that a filter module (frei0r, OBS) ships beside itself:
// `frayline.ffgl` in the module's own folder. Not named *.so, so that
// clients scanning folders for modules (MLT, GStreamer, OBS) never open it
// as one.
std::string PluginBeside(const std::string& modulePath);

class PluginEffect {
public:
    struct Parameter {
        uint32_t index;
        std::string name;  // as the plugin gives it, blanks included
        uint32_t type;     // FF_TYPE_BOOLEAN, FF_TYPE_STANDARD, FF_TYPE_TEXT, ...
        float defaultValue;
    };

    // Throws HostError when the binary does not load, lacks plugMain, fails
    // to initialise or cannot draw with OpenGL, and, on the virtual clock,
    // when it does not read the counter the host can set.
    PluginEffect(const std::string& path, PluginClock clock);
    ~PluginEffect();

    PluginEffect(const PluginEffect&) = delete;
    PluginEffect& operator=(const PluginEffect&) = delete;

    const PluginLibrary& Library() const { return library_; }
    PluginClock Clock() const { return library_.Clock(); }
    const std::vector<Parameter>& Parameters() const { return parameters_; }

    // "Name version (ID)", from the plugin's info records.
    std::string Title() const;

private:
    PluginLibrary library_;
    std::vector<Parameter> parameters_;
};

}  // namespace frayline
