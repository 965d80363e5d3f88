#pragma once

#include <cstdint>

namespace frayline {

// The time, in seconds, that binaries loaded with PluginClock::Virtual read
// from their counter on the calling thread. It is thread-local, so several
// instances on several threads each have their own time. Set it before
// FF_INSTANTIATEGL (the instance's set-up reads its start) and before each
// FF_PROCESSOPENGL.
//
// The seconds are converted once to whole counter ticks (VirtualTicksPerSecond)
// so that the plugin's own arithmetic gives exact steps: 0.5 s after a set-up
// at 0 reads as exactly 0.5. A thread that never set it reads 0.
// Throws HostError for a time that is not finite or beyond the counter's
// range.
void SetVirtualTime(double seconds);

// The whole ticks SetVirtualTime makes of `seconds`; throws as it does.
int64_t VirtualTicksAt(double seconds);

// The calling thread's counter at whole ticks: for a host that works out a
// step of the plugin's clock to the tick.
void SetVirtualTicks(int64_t ticks);

// The counter's frequency as a virtual-clock binary sees it: nanoseconds on
// Linux (what CLOCK_MONOTONIC counts), 10 MHz on Windows (the usual
// QueryPerformanceFrequency).
#if defined(_WIN32)
constexpr int64_t VirtualTicksPerSecond = 10000000;
#else
constexpr int64_t VirtualTicksPerSecond = 1000000000;
#endif

// The counter value the calling thread's virtual-clock binaries read now.
int64_t VirtualTicks();

}  // namespace frayline
