/*
 * Loads the plugin on the virtual clock and describes each parameter in OBS's terms, throwing at
 * the first one that is neither standard nor boolean.
 */
#include "obs/ObsEffect.h"

#include <cctype>

#include "host/HostError.h"

namespace frayline {
namespace {

// Each character maps to exactly one character, so "Drift Rate" gives "drift_rate", and labels
// that differ only in case or punctuation share a key.
std::string KeyOf(const std::string& name)
{
    std::string key;
    for (const char c : name)
        key += std::isalnum(static_cast<unsigned char>(c))
                   ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                   : '_';
    return key;
}

}  // namespace

ObsEffect::ObsEffect(const std::string& path)
    // The host's clock, not the wall's: the drift follows OBS's frame time.
    : effect_(path, PluginClock::Virtual)
{
    for (const PluginEffect::Parameter& parameter : effect_.Parameters()) {
        const std::string label = Trim(parameter.name);
        if (parameter.type != FF_TYPE_STANDARD && parameter.type != FF_TYPE_BOOLEAN)
            throw HostError("the plugin " + path +
                            " has a parameter of a type OBS cannot show: " + label);
        parameters_.push_back(
            {KeyOf(label), label, parameter.type == FF_TYPE_BOOLEAN, parameter.defaultValue});
    }
}

}  // namespace frayline
