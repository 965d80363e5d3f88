#pragma once

#include <string>

#include "host/PluginClock.h"

namespace frayline {

// Which counter a loaded plugin binary reads. A binary is loaded once per
// process however often it is opened, and has one import table, so every
// PluginLibrary that holds it must want the same clock.
//
// AttachClock, for a binary just loaded: with PluginClock::Virtual, points
// the binary's references to the counter at the virtual clock
// (host/VirtualClock.h) unless an earlier holder already did. Throws
// HostError with one line when the binary does not read the counter in a
// way that can be redirected (ClockImportError), when it is held with the
// other clock, or when another copy of host/ in the process (another module
// built on it) already set its clock. `handle` is what dlopen or
// LoadLibrary gave.
//
// DetachClock, before the binary is closed: the last virtual holder gives the
// binary its own imports back, so a later real-clock user reads the machine's
// counter again.
void AttachClock(void* handle, PluginClock clock, const std::string& path);
void DetachClock(void* handle, PluginClock clock);

}  // namespace frayline
