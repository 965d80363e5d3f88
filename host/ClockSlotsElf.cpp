#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "host/ClockSlots.h"
#include "host/HostError.h"
#include "host/VirtualClock.h"

// The plugin reads its counter through slots the dynamic linker filled, like
// any reference into the C library. Rewriting those slots in the loaded
// image, as profilers and debuggers do, lets the host decide what the
// counter says without the plugin knowing: no file, environment variable or
// extra export in the shipped binary, and nothing else in the process
// changes.

namespace frayline {
namespace {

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

// Found on first use: a C library without 64-bit time (x86-64) has none,
// and binaries there never import it.
Gettime64 RealGettime64()
{
    static const Gettime64 real =
        reinterpret_cast<Gettime64>(dlsym(RTLD_DEFAULT, "__clock_gettime64"));
    return real;
}

// Every clock that counts from an arbitrary start without going back: the
// one the plugin reads and any other a binary might read its frame time
// from. The wall clocks and the CPU-time clocks stay the machine's.
bool IsMonotonic(clockid_t id)
{
    switch (id) {
    case CLOCK_MONOTONIC:
    case CLOCK_MONOTONIC_RAW:
    case CLOCK_MONOTONIC_COARSE:
    case CLOCK_BOOTTIME:
#ifdef CLOCK_BOOTTIME_ALARM
    case CLOCK_BOOTTIME_ALARM:
#endif
        return true;
    default:
        return false;
    }
}

// The calling thread's virtual time in whole seconds and nanoseconds;
// false (errno EOVERFLOW, as the C library answers) when the seconds do not
// fit the caller's type, rather than wrapping.
template <typename Seconds, typename Nanoseconds>
bool SplitTicks(Seconds& seconds, Nanoseconds& nanoseconds)
{
    static_assert(VirtualTicksPerSecond == 1000000000, "ticks are nanoseconds");
    const int64_t ticks = VirtualTicks();
    int64_t whole = ticks / VirtualTicksPerSecond;
    int64_t rest = ticks % VirtualTicksPerSecond;
    if (rest < 0) {  // nanoseconds are never negative
        whole -= 1;
        rest += VirtualTicksPerSecond;
    }
    if (whole < static_cast<int64_t>(std::numeric_limits<Seconds>::min()) ||
        whole > static_cast<int64_t>(std::numeric_limits<Seconds>::max())) {
        errno = EOVERFLOW;
        return false;
    }
    seconds = static_cast<Seconds>(whole);
    nanoseconds = static_cast<Nanoseconds>(rest);
    return true;
}

int VirtualClockGettime(clockid_t id, LongTimespec* now)
{
    if (!IsMonotonic(id))
        return clock_gettime(id, reinterpret_cast<timespec*>(now));
    if (!now) {
        errno = EFAULT;
        return -1;
    }
    return SplitTicks(now->tv_sec, now->tv_nsec) ? 0 : -1;
}

int VirtualClockGettime64(clockid_t id, Timespec64* now)
{
    if (!IsMonotonic(id)) {
        const Gettime64 real = RealGettime64();
        if (real)
            return real(id, now);
        errno = ENOSYS;
        return -1;
    }
    if (!now) {
        errno = EFAULT;
        return -1;
    }
    now->padding = 0;
    return SplitTicks(now->tv_sec, now->tv_nsec) ? 0 : -1;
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

#if defined(__x86_64__)
#define RELOCATION_TYPE ELF64_R_TYPE
#define RELOCATION_SYMBOL ELF64_R_SYM
#elif defined(__i386__)
#define RELOCATION_TYPE ELF32_R_TYPE
#define RELOCATION_SYMBOL ELF32_R_SYM
#else
#error "no relocation types for this architecture"
#endif

// The relocations that store a function's whole address in a pointer-sized
// slot: the PLT's jump slots, the GOT entries of calls made without a PLT,
// and plain data references (a table of function pointers).
bool IsSlotRelocation(ElfW(Word) type)
{
#if defined(__x86_64__)
    return type == R_X86_64_JUMP_SLOT || type == R_X86_64_GLOB_DAT || type == R_X86_64_64;
#else
    return type == R_386_JMP_SLOT || type == R_386_GLOB_DAT || type == R_386_32;
#endif
}

template <typename Relocation> ElfW(Sxword) Addend(const Relocation&)
{
    return 0;  // REL: the addend was in the slot, and shows in what it holds now
}
template <> ElfW(Sxword) Addend(const ElfW(Rela) & relocation)
{
    return relocation.r_addend;
}

// The writable segments of the module and the part of them the dynamic
// linker made read-only after relocating (PT_GNU_RELRO), in whole pages.
struct Segments {
    const void* dynamic = nullptr;
    uintptr_t writable[8][2] = {};
    int writableCount = 0;
    uintptr_t readOnlyBegin = 0;
    uintptr_t readOnlyEnd = 0;
    uintptr_t base = 0;
    uintptr_t end = 0;
};

uintptr_t PageSize()
{
    return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
}

Segments FindSegments(const link_map* map)
{
    Segments segments;
    segments.dynamic = map->l_ld;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* segments = static_cast<Segments*>(data);
            bool mine = false;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type == PT_DYNAMIC &&
                    reinterpret_cast<const void*>(info->dlpi_addr + header.p_vaddr) ==
                        segments->dynamic)
                    mine = true;
            }
            if (!mine)
                return 0;
            const uintptr_t page = PageSize();
            segments->base = UINTPTR_MAX;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                const uintptr_t start = info->dlpi_addr + header.p_vaddr;
                if (header.p_type == PT_LOAD) {
                    if (start < segments->base)
                        segments->base = start;
                    if (start + header.p_memsz > segments->end)
                        segments->end = start + header.p_memsz;
                    if ((header.p_flags & PF_W) && segments->writableCount < 8) {
                        segments->writable[segments->writableCount][0] = start;
                        segments->writable[segments->writableCount][1] = start + header.p_memsz;
                        ++segments->writableCount;
                    }
                }
                if (header.p_type == PT_GNU_RELRO) {
                    segments->readOnlyBegin = start & ~(page - 1);
                    segments->readOnlyEnd = (start + header.p_memsz) & ~(page - 1);
                }
            }
            return 1;
        },
        &segments);
    return segments;
}

bool IsWritable(const Segments& segments, uintptr_t address)
{
    for (int i = 0; i < segments.writableCount; ++i)
        if (address >= segments.writable[i][0] &&
            address + sizeof(void*) <= segments.writable[i][1])
            return true;
    return false;
}

struct Tables {
    const ElfW(Sym) * symbols = nullptr;
    const char* strings = nullptr;
    ElfW(Addr) base = 0;
    Segments segments;
    void* machine[2] = {nullptr, nullptr};  // the C library's functions
    const void* library = nullptr;          // the object that defines them
};

template <typename Relocation>
void CollectSlots(const Tables& tables, const Relocation* first, size_t bytes,
                  const std::string& path, std::vector<ClockSlot>& found)
{
    const size_t count = bytes / sizeof(Relocation);
    for (size_t i = 0; i < count; ++i) {
        const Relocation& relocation = first[i];
        const ElfW(Word) type = RELOCATION_TYPE(relocation.r_info);
        const size_t symbolIndex = RELOCATION_SYMBOL(relocation.r_info);
        if (symbolIndex == 0)
            continue;
        const char* name = tables.strings + tables.symbols[symbolIndex].st_name;
        for (size_t which = 0; which < 2; ++which) {
            if (std::strcmp(name, replacements[which].name) != 0)
                continue;
            const std::string refused =
                path + " refers to " + name + " in a way the host cannot redirect (";
            if (!IsSlotRelocation(type))
                throw ClockImportError(refused + "relocation type " + std::to_string(type) +
                                       "): the host cannot set its clock");
            if (Addend(relocation) != 0)
                throw ClockImportError(refused +
                                       "an offset into it): the host cannot set its clock");
            const uintptr_t slot = tables.base + relocation.r_offset;
            if (!IsWritable(tables.segments, slot))
                throw ClockImportError(refused + "from code): the host cannot set its clock");
            void** address = reinterpret_cast<void**>(slot);
            void* value = __atomic_load_n(address, __ATOMIC_SEQ_CST);
            // A jump slot not yet bound points back into the binary's own PLT.
            const auto at = reinterpret_cast<uintptr_t>(value);
            const bool own = at >= tables.segments.base && at < tables.segments.end;
            // Another version of the same name (an old binary's
            // clock_gettime@GLIBC_2.2) lives in the same C library.
            Dl_info where{};
            const bool system =
                value == tables.machine[which] ||
                (tables.library && dladdr(value, &where) && where.dli_fbase == tables.library);
            const bool foreign = !system && !own;
            found.push_back({address, value, replacements[which].function, foreign});
        }
    }
}

}  // namespace

const char ClockCounterName[] = "clock_gettime";

void* ClockModuleKey(void* handle)
{
    return const_cast<link_map*>(LinkMap(handle));
}

std::vector<ClockSlot> FindClockSlots(void* handle, const std::string& path)
{
    const link_map* map = LinkMap(handle);
    Tables tables;
    tables.base = map->l_addr;
    tables.segments = FindSegments(map);
    for (size_t which = 0; which < 2; ++which)
        tables.machine[which] = dlsym(RTLD_DEFAULT, replacements[which].name);
    Dl_info where{};
    if (tables.machine[0] && dladdr(tables.machine[0], &where))
        tables.library = where.dli_fbase;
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

    std::vector<ClockSlot> found;
    if (!tables.symbols || !tables.strings)
        return found;
    if (jumpSlots && jumpSlotKind == DT_RELA)
        CollectSlots(tables, reinterpret_cast<const ElfW(Rela)*>(jumpSlots), jumpSlotBytes, path,
                     found);
    else if (jumpSlots && jumpSlotKind == DT_REL)
        CollectSlots(tables, reinterpret_cast<const ElfW(Rel)*>(jumpSlots), jumpSlotBytes, path,
                     found);
    if (relocationsA)
        CollectSlots(tables, reinterpret_cast<const ElfW(Rela)*>(relocationsA), relocationABytes,
                     path, found);
    if (relocations)
        CollectSlots(tables, reinterpret_cast<const ElfW(Rel)*>(relocations), relocationBytes, path,
                     found);
    return found;
}

void WriteClockSlot(void* handle, void** slot, void* value)
{
    const Segments segments = FindSegments(LinkMap(handle));
    const uintptr_t page = reinterpret_cast<uintptr_t>(slot) & ~(PageSize() - 1);
    const bool readOnly = page >= segments.readOnlyBegin && page < segments.readOnlyEnd;
    if (readOnly &&
        mprotect(reinterpret_cast<void*>(page), PageSize(), PROT_READ | PROT_WRITE) != 0)
        throw HostError("cannot write a counter slot of a plugin: mprotect failed");
    __atomic_store_n(slot, value, __ATOMIC_SEQ_CST);
    if (readOnly)
        mprotect(reinterpret_cast<void*>(page), PageSize(), PROT_READ);
}

}  // namespace frayline
