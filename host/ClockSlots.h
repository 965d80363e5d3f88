#pragma once

#include <string>
#include <vector>

// What the clock registry (host/ClockImports.cpp) needs from one platform's
// loader: where a loaded binary keeps the addresses of its counter
// functions, and how to write one. host/ClockSlotsElf.cpp reads the dynamic
// linker's tables, host/ClockSlotsPe.cpp the Windows import table.

namespace frayline {

// One place in a loaded binary that holds the address of a counter function.
struct ClockSlot {
    void** address;
    void* original;     // what the loader put there
    void* replacement;  // the virtual clock's function of the same kind
    // The slot held neither the system's function nor a loader stub of the
    // binary itself: something else in the process (another copy of the
    // host) already rewrote it.
    bool foreign;
};

// The counter function as the platform names it, for messages.
extern const char ClockCounterName[];

// The loaded module behind a handle, the same however often it was opened.
void* ClockModuleKey(void* handle);

// Every slot of the counter functions in the binary; empty when it does not
// read the counter at all. Throws ClockImportError with one line when the
// binary reads the counter in a way that cannot be redirected (a reference
// from code, an offset into the function, one of the two Windows functions
// without the other).
std::vector<ClockSlot> FindClockSlots(void* handle, const std::string& path);

// Writes one slot, leaving its page as protected as it was. Throws
// HostError when the page cannot be made writable.
void WriteClockSlot(void* handle, void** slot, void* value);

}  // namespace frayline
