#pragma once

namespace frayline {

// The counter a loaded plugin binary reads for its clock.
//
// Real, the default: the machine's counter, as in any host.
// Virtual: after loading, the binary's references to its counter (Linux:
// the slots the dynamic linker filled with clock_gettime; Windows:
// QueryPerformanceCounter and QueryPerformanceFrequency in its import
// table) are redirected to the host, which then says what time it is
// (SetVirtualTime, host/VirtualClock.h). The binary itself is not changed
// on disk and knows nothing of it.
enum class PluginClock { Real, Virtual };

}  // namespace frayline
