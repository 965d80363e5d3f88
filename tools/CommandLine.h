#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/PluginEffect.h"  // Trim
#include "tools/Keyframes.h"
#include "tools/Numbers.h"
#include "tools/UsageError.h"

namespace frayline {

// What the command line asks for. Parameter names stay text here: they are
// matched against the names the plugin itself gives, once it is loaded.
struct Options {
    enum class Mode { Still, Frames, Raw, Sweep, List, Help, Version };

    struct Setting {
        std::string key;  // a parameter name or index, as written
        float value = 0.0f;
        std::vector<Keyframe> keyframes;  // empty for a plain value

        // What the parameter is set to for a frame at `seconds` after set-up.
        float ValueAt(double seconds) const
        {
            return keyframes.empty() ? value : frayline::ValueAt(keyframes, seconds);
        }
    };

    struct Sweep {
        std::string key;
        double from = 0.0;
        double to = 0.0;
        uint32_t count = 0;

        // The count values from `from` to `to`, evenly spaced, ends included.
        std::vector<float> Values() const;
    };

    Mode mode = Mode::Still;
    std::string input;   // a PNG file, "-" for standard input; empty means the test card
    std::string output;  // a PNG file, "-" for standard output; for Frames a name
                         // with one %d (or one is added)
    std::string plugin;  // empty means the plugin built beside the executable
    std::vector<Setting> settings;
    double at = 0.0;  // seconds after set-up of the (first) frame
    uint32_t frames = 0;
    double fps = 30.0;
    bool fpsGiven = false;
    uint32_t rawWidth = 0;
    uint32_t rawHeight = 0;
    Sweep sweep;
    bool quiet = false;
    // The plugin reads the machine's clock and frames wait for their time,
    // as in a live host; otherwise the tool sets the plugin's clock to each
    // frame's time.
    bool realtime = false;
};

// Parses the arguments after the program name. Throws UsageError.
Options ParseCommandLine(const std::vector<std::string>& arguments);

// The help text, ending in a newline.
std::string UsageText();

// "frayline-render VERSION", ending in a newline.
std::string VersionText();

}  // namespace frayline
