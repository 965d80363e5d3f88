#include "host/ClockImports.h"

#include <map>
#include <mutex>
#include <new>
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
    void* handle = nullptr;  // one of the holders' handles, to write the slots with
    int real = 0;
    int virtualClock = 0;
    std::vector<ClockSlot> slots;  // rewritten while virtual holders remain
};

void Restore(void* handle, Holders& holders)
{
    for (const ClockSlot& slot : holders.slots)
        if (*static_cast<void* volatile*>(slot.address) == slot.replacement)
            WriteClockSlot(handle, slot.address, slot.original);
    holders.slots.clear();
}

struct Registry {
    std::mutex mutex;
    std::map<void*, Holders> modules;
};

// Built in place and never destroyed: a static of the program's that
// releases a plugin may run its destructor after every static of this file.
// Not on the heap either, where it would outlive the module it belongs to.
Registry& TheRegistry()
{
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* const registry = new (storage) Registry;
    return *registry;
}

// This copy of host/ is going: the module it is linked into is being
// unloaded, or the process ends. A binary it set may stay loaded (a client
// that unloads the module without its deinit, as MLT's metadata query can):
// its slots would point into code about to be unmapped, and no copy could
// set it again. They go back to the machine's clock, and the books are
// closed: a holder released later finds nothing more to give back.
struct GiveBackAtUnload {
    ~GiveBackAtUnload()
    {
        Registry& registry = TheRegistry();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        for (auto& entry : registry.modules) {
            try {
                Restore(entry.second.handle, entry.second);
            } catch (...) {
                // A page that cannot be written again: nothing more to do.
            }
        }
        registry.modules.clear();
    }
} giveBackAtUnload;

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

}  // namespace

void AttachClock(void* handle, PluginClock clock, const std::string& path)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    void* key = ClockModuleKey(handle);
    Holders& holders = registry.modules[key];
    holders.handle = handle;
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
            registry.modules.erase(key);
        throw;
    }
}

void DetachClock(void* handle, PluginClock clock)
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.modules.find(ClockModuleKey(handle));
    if (found == registry.modules.end())
        return;
    Holders& holders = found->second;
    if (clock == PluginClock::Real)
        --holders.real;
    else if (--holders.virtualClock == 0)
        Restore(handle, holders);
    if (holders.real == 0 && holders.virtualClock == 0)
        registry.modules.erase(found);
}

}  // namespace frayline
