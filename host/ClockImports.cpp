#include "host/ClockImports.h"

#include <map>
#include <mutex>
#include <vector>

#include "host/ClockSlots.h"
#include "host/HostError.h"

// Which holders of each loaded binary want which clock, and the slots
// rewritten for them. The slots are the process's, but this record is one
// copy of host/'s: two modules that each link host/ (the frei0r module and
// another filter) have a record each. So a copy rewrites only slots that
// still hold what the loader put there, and gives back only slots that
// still hold its own functions; a binary another copy already set is
// refused rather than taken over.

namespace frayline {
namespace {

struct Holders {
    int real = 0;
    int virtualClock = 0;
    std::vector<ClockSlot> slots;  // rewritten while virtual holders remain
};

std::mutex mutex;
std::map<void*, Holders> modules;

std::string SetElsewhere(const std::string& path)
{
    return path + " already has its clock set by another copy of the host in this process";
}

// A binary whose clock this copy does not know may still have been set by
// another; one that reads the counter in a way no copy can redirect was
// not set by any.
bool SetByAnotherCopy(void* handle, const std::string& path)
{
    try {
        for (const ClockSlot& slot : FindClockSlots(handle, path))
            if (slot.foreign)
                return true;
    } catch (const ClockImportError&) {
    }
    return false;
}

void Restore(void* handle, Holders& holders)
{
    for (const ClockSlot& slot : holders.slots)
        if (*static_cast<void* volatile*>(slot.address) == slot.replacement)
            WriteClockSlot(handle, slot.address, slot.original);
    holders.slots.clear();
}

}  // namespace

void AttachClock(void* handle, PluginClock clock, const std::string& path)
{
    const std::lock_guard<std::mutex> lock(mutex);
    void* key = ClockModuleKey(handle);
    Holders& holders = modules[key];
    try {
        if (clock == PluginClock::Real) {
            if (holders.virtualClock > 0)
                throw HostError(path + " is already loaded with the virtual clock");
            if (holders.real == 0 && SetByAnotherCopy(handle, path))
                throw HostError(SetElsewhere(path));
            ++holders.real;
            return;
        }
        if (holders.real > 0)
            throw HostError(path + " is already loaded with the real clock");
        if (holders.virtualClock == 0) {
            const std::vector<ClockSlot> found = FindClockSlots(handle, path);
            if (found.empty())
                throw ClockImportError(path + " does not import " + ClockCounterName +
                                       ": the host cannot set its clock");
            for (const ClockSlot& slot : found)
                if (slot.foreign)
                    throw HostError(SetElsewhere(path));
            for (const ClockSlot& slot : found) {
                WriteClockSlot(handle, slot.address, slot.replacement);
                holders.slots.push_back(slot);
            }
        }
        ++holders.virtualClock;
    } catch (...) {
        // Slots this call rewrote before failing go back; those of earlier
        // virtual holders stay.
        if (holders.virtualClock == 0)
            Restore(handle, holders);
        if (holders.real == 0 && holders.virtualClock == 0)
            modules.erase(key);
        throw;
    }
}

void DetachClock(void* handle, PluginClock clock)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = modules.find(ClockModuleKey(handle));
    if (found == modules.end())
        return;
    Holders& holders = found->second;
    if (clock == PluginClock::Real)
        --holders.real;
    else if (--holders.virtualClock == 0)
        Restore(handle, holders);
    if (holders.real == 0 && holders.virtualClock == 0)
        modules.erase(found);
}

}  // namespace frayline
