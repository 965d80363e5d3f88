#include <cstring>

#include <windows.h>

#include "host/ClockSlots.h"
#include "host/HostError.h"
#include "host/VirtualClock.h"

// The plugin reads its counter through the Windows loader's import address
// table, like any call into the system's DLLs. Rewriting those entries in
// the loaded image, as profilers and debuggers do, lets the host decide what
// the counter says without the plugin knowing.

namespace frayline {
namespace {

BOOL WINAPI VirtualQueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (!counter)
        return FALSE;
    counter->QuadPart = VirtualTicks();
    return TRUE;
}

BOOL WINAPI VirtualQueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = VirtualTicksPerSecond;
    return TRUE;
}

struct Replacement {
    const char* name;
    void* function;
};

const Replacement replacements[] = {
    {"QueryPerformanceCounter", reinterpret_cast<void*>(&VirtualQueryPerformanceCounter)},
    {"QueryPerformanceFrequency", reinterpret_cast<void*>(&VirtualQueryPerformanceFrequency)},
};

// What the loader binds the names to, forwarded exports followed: the
// import table of an untouched binary holds exactly these.
void* MachineFunction(const char* name)
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<void*>(GetProcAddress(kernel, name)) : nullptr;
}

}  // namespace

const char ClockCounterName[] = "QueryPerformanceCounter";

void* ClockModuleKey(void* handle)
{
    return handle;
}

// The import address table entries of both counter functions, whichever DLL
// the binary names for them (KERNEL32 with MinGW and MSVC alike). Both are
// needed: the plugin divides the counter by the frequency.
std::vector<ClockSlot> FindClockSlots(void* handle, const std::string& path)
{
    const auto* base = static_cast<const BYTE*>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    std::vector<ClockSlot> found;
    bool seen[2] = {false, false};
    void* machine[2] = {MachineFunction(replacements[0].name),
                        MachineFunction(replacements[1].name)};
    if (imports.VirtualAddress && imports.Size) {
        for (const auto* library =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             library->Name; ++library) {
            // Without the name table the slots hold bare addresses: nothing to
            // match by name, so such a library does not count as importing.
            if (!library->OriginalFirstThunk)
                continue;
            const auto* names =
                reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
            auto* slots =
                reinterpret_cast<IMAGE_THUNK_DATA*>(const_cast<BYTE*>(base) + library->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                const char* name = reinterpret_cast<const char*>(byName->Name);
                for (size_t i = 0; i < 2; ++i) {
                    if (std::strcmp(name, replacements[i].name) != 0)
                        continue;
                    void** address = reinterpret_cast<void**>(&slots->u1.Function);
                    void* value = *static_cast<void* volatile*>(address);
                    found.push_back({address, value, replacements[i].function,
                                     machine[i] && value != machine[i]});
                    seen[i] = true;
                }
            }
        }
    }
    if (found.empty())
        return found;
    for (size_t i = 0; i < 2; ++i)
        if (!seen[i])
            throw ClockImportError(path + " does not import " + replacements[i].name +
                                   ": the host cannot set its clock");
    return found;
}

// The import table may share a page with code that another thread is
// running: the page keeps its execute permission while it is written.
void WriteClockSlot(void*, void** slot, void* value)
{
    MEMORY_BASIC_INFORMATION page{};
    if (!VirtualQuery(slot, &page, sizeof page))
        throw HostError("cannot write a counter slot of a plugin: VirtualQuery failed");
    const DWORD executable =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    const DWORD writable = (page.Protect & executable) ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE;
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof(void*), writable, &old))
        throw HostError("cannot write a counter slot of a plugin: VirtualProtect failed");
    *static_cast<void* volatile*>(slot) = value;
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof(void*), old, &ignored);
    if (old & executable)
        FlushInstructionCache(GetCurrentProcess(), slot, sizeof(void*));
}

}  // namespace frayline
