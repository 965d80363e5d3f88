#include "frei0r/FrameEffect.h"

extern "C" {
#include <frei0r.h>
}

#include "host/HostError.h"

namespace frayline {
namespace {

// What each parameter does, for clients that show an explanation beside the
// name (MLT, gst-inspect). Keyed by the trimmed name; a parameter the table
// does not know still works, with a plain explanation.
struct Explanation {
    const char* name;
    const char* text;
};
constexpr Explanation explanations[] = {
    {"X Distortion", "How far pixels are displaced horizontally"},
    {"Y Distortion", "How far pixels are displaced vertically"},
    {"Strength X", "Horizontal weight of the displacement (offset mode: 0.5 is none)"},
    {"Strength Y", "Vertical weight of the displacement (offset mode: 0.5 is none)"},
    {"Frequence", "How fine the grain of the displacement pattern is"},
    {"Random Strength", "How much randomness scatters the displacement"},
    {"X Speed", "Horizontal drift of the pattern over time (0.5 holds it still)"},
    {"Y Speed", "Vertical drift of the pattern over time (0.5 holds it still)"},
    {"Random Mode",
     "Offset mode: shift by (2 * strength - 1) times the noise, not around each pixel"},
    {"Swap X and Y", "Take the horizontal noise from the vertical coordinate, and back"},
    {"Color Influence", "Let each pixel's brightness shift its noise"},
};

std::string ExplanationOf(const std::string& name)
{
    for (const Explanation& row : explanations)
        if (name == row.name)
            return row.text;
    return "A parameter of the Frayline plugin";
}

}  // namespace

FrameEffect::FrameEffect(const std::string& path)
    // The host's clock, not the wall's: the drift follows the video's time.
    : effect_(path, PluginClock::Virtual)
{
    for (const PluginEffect::Parameter& parameter : effect_.Parameters()) {
        const std::string name = Trim(parameter.name);
        if (parameter.type != FF_TYPE_STANDARD && parameter.type != FF_TYPE_BOOLEAN)
            throw HostError("the plugin " + path +
                            " has a parameter of a type frei0r cannot show: " + name);
        parameters_.push_back(
            {name, parameter.type,
             parameter.type == FF_TYPE_BOOLEAN ? F0R_PARAM_BOOL : F0R_PARAM_DOUBLE,
             ExplanationOf(name), parameter.defaultValue});
    }
}

}  // namespace frayline
