// One copy of host/ in a module of its own, as the frei0r module and any
// other filter built on host/ each carry one: the test loads two of these
// into one process beside one plugin binary.

#include <memory>
#include <string>

#include "ClockProbe.h"
#include "host/HostError.h"
#include "host/PluginLibrary.h"
#include "host/VirtualClock.h"

namespace {
std::unique_ptr<frayline::PluginLibrary> plugin;
std::string error;
}  // namespace

// The error's one line, or null when the binary was loaded.
extern "C" __attribute__((visibility("default"))) const char* HostCopyOpen(const char* path,
                                                                           int virtualClock)
{
    try {
        plugin = std::make_unique<frayline::PluginLibrary>(
            path, virtualClock ? frayline::PluginClock::Virtual : frayline::PluginClock::Real);
        return nullptr;
    } catch (const frayline::HostError& failure) {
        error = failure.what();
        return error.c_str();
    }
}

extern "C" __attribute__((visibility("default"))) void HostCopySetTime(double seconds)
{
    frayline::SetVirtualTime(seconds);
}

extern "C" __attribute__((visibility("default"))) long long HostCopyRead(unsigned clock)
{
    probe::Reading reading{-1, -1, -1};
    plugin->Call(clock, reinterpret_cast<MixedValue>(&reading));
    return reading.result == 0 ? reading.ticks : -1;
}

extern "C" __attribute__((visibility("default"))) void HostCopyClose()
{
    plugin.reset();
}
