/*
 * Keeps one tick counter per thread. Seconds become ticks through a range check, the setters write
 * the counter, and VirtualTicks reads it, each acting only on the calling thread.
 */
#include "host/VirtualClock.h"

#include <cmath>
#include <cstdio>

#include "host/HostError.h"

namespace frayline {
namespace {

// Each thread starts with its own copy at zero.
thread_local int64_t ticks = 0;

}  // namespace

int64_t VirtualTicksAt(double seconds)
{
    // 2^62 ticks leaves room for the plugin's signed difference from its start.
    const double value = seconds * static_cast<double>(VirtualTicksPerSecond);
    if (!std::isfinite(value) || std::fabs(value) > 4611686018427387904.0) {
        char text[64];
        // %g keeps the message short, for example "1e+300".
        std::snprintf(text, sizeof text, "%g", seconds);
        throw HostError(std::string("virtual time out of range: ") + text + " s");
    }
    // Rounds half away from zero. At 10^9 ticks per second, 0.5 s gives exactly 500000000.
    return std::llround(value);
}

void SetVirtualTime(double seconds)
{
    ticks = VirtualTicksAt(seconds);
}

void SetVirtualTicks(int64_t value)
{
    ticks = value;
}

int64_t VirtualTicks()
{
    return ticks;
}

}  // namespace frayline
