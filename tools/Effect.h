#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/PluginEffect.h"

namespace frayline {

// The plugin as frayline-render uses it: a PluginEffect on the virtual clock
// by default, with parameters named the way users type them.
class Effect : public PluginEffect {
public:
    using Parameter = PluginEffect::Parameter;

    // Throws HostError as PluginEffect does.
    explicit Effect(const std::string& path, PluginClock clock = PluginClock::Virtual)
        : PluginEffect(path, clock)
    {
    }

    // The parameter a user means: an index, or a name compared without case
    // and without blanks at either end. Throws UsageError naming the valid
    // names when there is none.
    uint32_t Resolve(const std::string& key) const;

    // A parameter's name without its outer blanks, as labels show it.
    std::string DisplayName(uint32_t index) const;

    static const char* TypeName(uint32_t type);
};

}  // namespace frayline
