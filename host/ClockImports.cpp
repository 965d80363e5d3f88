#include "host/ClockImports.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "host/HostError.h"
#include "host/VirtualClock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#endif

// The plugin reads its counter through the dynamic linker's or the Windows
// loader's import slots, like any call into the system libraries. Rewriting
// those slots in the loaded image, as profilers and debuggers do, lets the
// host decide what the counter says without the plugin knowing: no file,
// environment variable or extra export in the shipped binary, and nothing
// in the process beyond the one module changes.

namespace frayline {
namespace {

// One import slot of a module and what the loader had put there.
struct Slot {
    void** address;
    void* original;
};

#if defined(_WIN32)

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

void* ModuleKey(void* handle)
{
    return handle;
}

// The import address table entries of both counter functions, whichever DLL
// the binary names for them (KERNEL32 with MinGW and MSVC alike). Both are
// needed: the plugin divides the counter by the frequency.
std::vector<std::pair<Slot, void*>> FindSlots(void* handle, const std::string& path)
{
    const auto* base = static_cast<const BYTE*>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    std::vector<std::pair<Slot, void*>> found;
    bool seen[2] = {false, false};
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
                    found.push_back({Slot{address, *address}, replacements[i].function});
                    seen[i] = true;
                }
            }
        }
    }
    for (size_t i = 0; i < 2; ++i)
        if (!seen[i])
            throw ClockImportError(path + " does not import " + replacements[i].name +
                                   ": the host cannot set its clock");
    return found;
}

void WriteSlot(void** slot, void* value)
{
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old))
        throw HostError("cannot write an import slot: VirtualProtect failed");
    *static_cast<void* volatile*>(slot) = value;
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof(void*), old, &ignored);
}

#else

// The two ABIs of the counter function on Linux. The plain name takes a
// timespec of longs (64-bit on x86-64, 32-bit on i386); i386 programs built
// with 64-bit time import __clock_gettime64, whose seconds are 64-bit and
// whose nanoseconds are followed by padding.
struct LongTimespec {
    long tv_sec;
    long tv_nsec;
};
static_assert(sizeof(LongTimespec) == sizeof(timespec), "the host's timespec is the plain one");

struct Timespec64 {
    int64_t tv_sec;
    int32_t tv_nsec;
    int32_t padding;
};

using Gettime64 = int (*)(clockid_t, Timespec64*);
Gettime64 realGettime64 = nullptr;

template <typename Seconds, typename Nanoseconds>
void SplitTicks(Seconds& seconds, Nanoseconds& nanoseconds)
{
    static_assert(VirtualTicksPerSecond == 1000000000, "ticks are nanoseconds");
    const int64_t ticks = VirtualTicks();
    int64_t whole = ticks / VirtualTicksPerSecond;
    int64_t rest = ticks % VirtualTicksPerSecond;
    if (rest < 0) {  // nanoseconds are never negative
        whole -= 1;
        rest += VirtualTicksPerSecond;
    }
    seconds = static_cast<Seconds>(whole);
    nanoseconds = static_cast<Nanoseconds>(rest);
}

// Only the counter the plugin reads is virtual; every other clock a binary
// asks for is the machine's.
int VirtualClockGettime(clockid_t id, LongTimespec* now)
{
    if (id != CLOCK_MONOTONIC)
        return clock_gettime(id, reinterpret_cast<timespec*>(now));
    if (!now)
        return -1;
    SplitTicks(now->tv_sec, now->tv_nsec);
    return 0;
}

int VirtualClockGettime64(clockid_t id, Timespec64* now)
{
    if (id != CLOCK_MONOTONIC)
        return realGettime64 ? realGettime64(id, now) : -1;
    if (!now)
        return -1;
    SplitTicks(now->tv_sec, now->tv_nsec);
    now->padding = 0;
    return 0;
}

struct Replacement {
    const char* name;
    void* function;
};

const Replacement replacements[] = {
    {"clock_gettime", reinterpret_cast<void*>(&VirtualClockGettime)},
    {"__clock_gettime64", reinterpret_cast<void*>(&VirtualClockGettime64)},
};

const link_map* LinkMap(void* handle)
{
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        throw HostError("cannot read the dynamic linker's record of a loaded plugin");
    return map;
}

void* ModuleKey(void* handle)
{
    return const_cast<link_map*>(LinkMap(handle));
}

// The relocations that fill a slot with a function's address: the PLT's
// jump slots, and the GOT entries of calls made without a PLT or of a
// function whose address is taken.
bool IsSlotRelocation(ElfW(Word) type)
{
#if defined(__x86_64__)
    return type == R_X86_64_JUMP_SLOT || type == R_X86_64_GLOB_DAT;
#elif defined(__i386__)
    return type == R_386_JMP_SLOT || type == R_386_GLOB_DAT;
#else
#error "no relocation types for this architecture"
#endif
}

#if defined(__x86_64__)
#define RELOCATION_TYPE ELF64_R_TYPE
#define RELOCATION_SYMBOL ELF64_R_SYM
#else
#define RELOCATION_TYPE ELF32_R_TYPE
#define RELOCATION_SYMBOL ELF32_R_SYM
#endif

struct DynamicTables {
    const ElfW(Sym) * symbols = nullptr;
    const char* strings = nullptr;
    ElfW(Addr) base = 0;
};

template <typename Relocation>
void CollectSlots(const DynamicTables& tables, const Relocation* first, size_t bytes,
                  std::vector<std::pair<Slot, void*>>& found)
{
    const size_t count = bytes / sizeof(Relocation);
    for (size_t i = 0; i < count; ++i) {
        const Relocation& relocation = first[i];
        if (!IsSlotRelocation(RELOCATION_TYPE(relocation.r_info)))
            continue;
        const ElfW(Sym)& symbol = tables.symbols[RELOCATION_SYMBOL(relocation.r_info)];
        const char* name = tables.strings + symbol.st_name;
        for (const Replacement& replacement : replacements) {
            if (std::strcmp(name, replacement.name) != 0)
                continue;
            void** address = reinterpret_cast<void**>(tables.base + relocation.r_offset);
            found.push_back({Slot{address, *address}, replacement.function});
        }
    }
}

// Every slot through which the module calls clock_gettime (or its 64-bit
// time variant), read from the module's dynamic section.
std::vector<std::pair<Slot, void*>> FindSlots(void* handle, const std::string& path)
{
    const link_map* map = LinkMap(handle);
    DynamicTables tables;
    tables.base = map->l_addr;
    // glibc rebases the dynamic section's addresses in place on x86; a value
    // below the load address is still relative to it.
    const auto address = [&](ElfW(Addr) value) {
        return value < tables.base ? value + tables.base : value;
    };
    ElfW(Addr) jumpSlots = 0, relocations = 0, relocationsA = 0;
    size_t jumpSlotBytes = 0, relocationBytes = 0, relocationABytes = 0;
    ElfW(Sxword) jumpSlotKind = 0;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_SYMTAB:
            tables.symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr));
            break;
        case DT_STRTAB:
            tables.strings = reinterpret_cast<const char*>(address(entry->d_un.d_ptr));
            break;
        case DT_JMPREL:
            jumpSlots = address(entry->d_un.d_ptr);
            break;
        case DT_PLTRELSZ:
            jumpSlotBytes = entry->d_un.d_val;
            break;
        case DT_PLTREL:
            jumpSlotKind = entry->d_un.d_val;
            break;
        case DT_REL:
            relocations = address(entry->d_un.d_ptr);
            break;
        case DT_RELSZ:
            relocationBytes = entry->d_un.d_val;
            break;
        case DT_RELA:
            relocationsA = address(entry->d_un.d_ptr);
            break;
        case DT_RELASZ:
            relocationABytes = entry->d_un.d_val;
            break;
        default:
            break;
        }
    }

    std::vector<std::pair<Slot, void*>> found;
    if (tables.symbols && tables.strings) {
        if (jumpSlots && jumpSlotKind == DT_RELA)
            CollectSlots(tables, reinterpret_cast<const ElfW(Rela)*>(jumpSlots), jumpSlotBytes,
                         found);
        else if (jumpSlots && jumpSlotKind == DT_REL)
            CollectSlots(tables, reinterpret_cast<const ElfW(Rel)*>(jumpSlots), jumpSlotBytes,
                         found);
        if (relocationsA)
            CollectSlots(tables, reinterpret_cast<const ElfW(Rela)*>(relocationsA),
                         relocationABytes, found);
        if (relocations)
            CollectSlots(tables, reinterpret_cast<const ElfW(Rel)*>(relocations), relocationBytes,
                         found);
    }
    if (found.empty())
        throw ClockImportError(path +
                               " does not import clock_gettime: the host cannot set its clock");
    for (const auto& slot : found)
        if (slot.second == replacements[1].function && !realGettime64)
            realGettime64 = reinterpret_cast<Gettime64>(dlsym(RTLD_DEFAULT, "__clock_gettime64"));
    return found;
}

// The part of a module that the dynamic linker made read-only after
// relocating it (PT_GNU_RELRO, whole pages), found through the program
// headers of the module whose dynamic section is the link map's.
struct ReadOnlyPages {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    const void* dynamic = nullptr;
};

uintptr_t PageSize()
{
    return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
}

ReadOnlyPages FindReadOnlyPages(void* handle)
{
    const link_map* map = LinkMap(handle);
    ReadOnlyPages pages;
    pages.dynamic = map->l_ld;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* pages = static_cast<ReadOnlyPages*>(data);
            bool mine = false;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type == PT_DYNAMIC &&
                    reinterpret_cast<const void*>(info->dlpi_addr + header.p_vaddr) ==
                        pages->dynamic)
                    mine = true;
            }
            if (!mine)
                return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_GNU_RELRO)
                    continue;
                const uintptr_t page = PageSize();
                const uintptr_t start = info->dlpi_addr + header.p_vaddr;
                pages->begin = start & ~(page - 1);
                pages->end = (start + header.p_memsz) & ~(page - 1);
            }
            return 1;
        },
        &pages);
    return pages;
}

void WriteSlot(void* handle, void** slot, void* value)
{
    const ReadOnlyPages readOnly = FindReadOnlyPages(handle);
    const uintptr_t page = reinterpret_cast<uintptr_t>(slot) & ~(PageSize() - 1);
    const bool protectedPage = page >= readOnly.begin && page < readOnly.end;
    if (protectedPage &&
        mprotect(reinterpret_cast<void*>(page), PageSize(), PROT_READ | PROT_WRITE) != 0)
        throw HostError("cannot write an import slot: mprotect failed");
    __atomic_store_n(slot, value, __ATOMIC_SEQ_CST);
    if (protectedPage)
        mprotect(reinterpret_cast<void*>(page), PageSize(), PROT_READ);
}

#endif

struct Holders {
    int real = 0;
    int virtualClock = 0;
    std::vector<Slot> slots;  // rewritten while virtual holders remain
};

std::mutex mutex;
std::map<void*, Holders> modules;

void Write(void* handle, const Slot& slot, void* value)
{
#if defined(_WIN32)
    (void)handle;
    WriteSlot(slot.address, value);
#else
    WriteSlot(handle, slot.address, value);
#endif
}

}  // namespace

void AttachClock(void* handle, PluginClock clock, const std::string& path)
{
    const std::lock_guard<std::mutex> lock(mutex);
    void* key = ModuleKey(handle);
    Holders& holders = modules[key];
    try {
        if (clock == PluginClock::Real) {
            if (holders.virtualClock > 0)
                throw HostError(path + " is already loaded with the virtual clock");
            ++holders.real;
            return;
        }
        if (holders.real > 0)
            throw HostError(path + " is already loaded with the real clock");
        if (holders.virtualClock == 0) {
            const auto found = FindSlots(handle, path);
            for (const auto& [slot, replacement] : found) {
                Write(handle, slot, replacement);
                holders.slots.push_back(slot);
            }
        }
        ++holders.virtualClock;
    } catch (...) {
        // Slots this call rewrote before failing go back; those of earlier
        // virtual holders stay.
        if (holders.virtualClock == 0) {
            for (const Slot& slot : holders.slots)
                Write(handle, slot, slot.original);
            holders.slots.clear();
        }
        if (holders.real == 0 && holders.virtualClock == 0)
            modules.erase(key);
        throw;
    }
}

void DetachClock(void* handle, PluginClock clock)
{
    const std::lock_guard<std::mutex> lock(mutex);
    void* key = ModuleKey(handle);
    const auto found = modules.find(key);
    if (found == modules.end())
        return;
    Holders& holders = found->second;
    if (clock == PluginClock::Real) {
        --holders.real;
    } else if (--holders.virtualClock == 0) {
        for (const Slot& slot : holders.slots)
            Write(handle, slot, slot.original);
        holders.slots.clear();
    }
    if (holders.real == 0 && holders.virtualClock == 0)
        modules.erase(found);
}

}  // namespace frayline
