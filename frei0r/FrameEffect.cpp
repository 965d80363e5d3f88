#include "frei0r/FrameEffect.h"

#include <cstring>

extern "C" {
#include <frei0r.h>
}

#include "host/HostError.h"

namespace frayline {
namespace {

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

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

std::string FrameEffect::PathBeside(const std::string& modulePath)
{
    const std::size_t slash = modulePath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : modulePath.substr(0, slash)) +
           "/frayline.ffgl";
}

FrameEffect::FrameEffect(const std::string& path)
    // The host's clock, not the wall's: the drift follows the video's time.
    : library_(path, PluginClock::Virtual)
{
    if (library_.Initialise() != FF_SUCCESS)
        throw HostError("the plugin " + path + " failed to initialise");
    try {
        if (library_.PluginCaps(FF_CAP_PROCESSOPENGL) != 1)
            throw HostError("the plugin " + path + " does not draw with OpenGL");
        const uint32_t count = library_.NumParameters();
        if (count == FF_FAIL)
            throw HostError("the plugin " + path + " does not say how many parameters it has");
        for (uint32_t i = 0; i < count; ++i) {
            const char* field = library_.ParameterName(i);
            const std::string name = field ? Trim(std::string(field, strnlen(field, 16))) : "";
            const uint32_t type = library_.ParameterType(i);
            if (type != FF_TYPE_STANDARD && type != FF_TYPE_BOOLEAN)
                throw HostError("the plugin " + path +
                                " has a parameter of a type frei0r cannot show: " + name);
            parameters_.push_back({name, type,
                                   type == FF_TYPE_BOOLEAN ? F0R_PARAM_BOOL : F0R_PARAM_DOUBLE,
                                   ExplanationOf(name)});
        }
    } catch (...) {
        library_.Deinitialise();
        throw;
    }
}

FrameEffect::~FrameEffect()
{
    library_.Deinitialise();
}

}  // namespace frayline
