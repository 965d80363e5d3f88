// The host's virtual clock, seen from inside a loaded binary: a stand-in
// plugin (ClockProbe.h) reads its counter as the effect does and reports
// what it got. No GL: the drift through the shipped plugin is drawn in
// e2e/PortableRenderTest.cpp.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClockProbe.h"
#include "host/HostError.h"
#include "host/PluginLibrary.h"
#include "host/VirtualClock.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <time.h>

#include <fstream>
#endif

namespace {

using frayline::HostError;
using frayline::PluginClock;
using frayline::PluginLibrary;
using frayline::SetVirtualTime;
using frayline::VirtualTicksPerSecond;

#if defined(_WIN32)
constexpr uint32_t Monotonic = 0;
#else
constexpr uint32_t Monotonic = CLOCK_MONOTONIC;
#endif

probe::Reading Read(const PluginLibrary& plugin, uint32_t clock = Monotonic)
{
    probe::Reading reading{-1, -1, -1};
    plugin.Call(clock, reinterpret_cast<MixedValue>(&reading));
    return reading;
}

// The machine's counter as the host reads it, in the probe's ticks.
int64_t RealTicks()
{
#if defined(_WIN32)
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<int64_t>(static_cast<double>(counter.QuadPart) /
                                static_cast<double>(frequency.QuadPart) * VirtualTicksPerSecond);
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
}

std::string ErrorOf(const std::string& path, PluginClock clock)
{
    try {
        PluginLibrary plugin(path, clock);
    } catch (const HostError& error) {
        return error.what();
    }
    return "(no HostError)";
}

// Every path to the counter a binary may take: a read-only GOT entry, a
// PLT jump slot, a pointer kept in data, and on i386 the 64-bit time
// variant.
const std::vector<std::string> probes = {
    FRAYLINE_CLOCK_PROBE_PATH,
#if defined(FRAYLINE_CLOCK_PROBE_TIME64_PATH)
    FRAYLINE_CLOCK_PROBE_TIME64_PATH,
#endif
#if defined(FRAYLINE_CLOCK_PROBE_DATA_PATH)
    FRAYLINE_CLOCK_PROBE_DATA_PATH,
    FRAYLINE_CLOCK_PROBE_PLT_PATH,
#endif
};

#if !defined(_WIN32)
// Whether the probe at `path` takes its seconds in a 32-bit long.
bool SecondsAre32Bit(const std::string& path)
{
#if defined(FRAYLINE_CLOCK_PROBE_TIME64_PATH)
    if (path == FRAYLINE_CLOCK_PROBE_TIME64_PATH)
        return false;
#endif
    (void)path;
    return sizeof(long) == 4;
}
#endif

TEST(VirtualClock, TheBinaryReadsTheTimeSetAsWholeTicks)
{
    struct Case {
        double seconds;
        int64_t ticks;
    };
    const int64_t second = VirtualTicksPerSecond;
    for (const std::string& path : probes) {
        SCOPED_TRACE(path);
        PluginLibrary plugin(path, PluginClock::Virtual);
        EXPECT_EQ(plugin.Clock(), PluginClock::Virtual);
        for (const Case& c : {Case{0.0, 0}, Case{0.5, second / 2}, Case{-0.25, -second / 4},
                              Case{7200.0, 7200 * second}, Case{1.0 / 3.0, second / 3},
                              Case{3e9, 3000000000 * second}}) {
            SCOPED_TRACE(c.seconds);
            SetVirtualTime(c.seconds);
            const probe::Reading reading = Read(plugin);
#if !defined(_WIN32)
            // Seconds a 32-bit long cannot hold are an error, as the C
            // library answers them, never a wrapped time.
            if (c.seconds >= 2147483648.0 && SecondsAre32Bit(path)) {
                EXPECT_EQ(reading.result, -1);
                continue;
            }
#endif
            EXPECT_NE(reading.result, -1);
            EXPECT_EQ(reading.frequency, VirtualTicksPerSecond);
            EXPECT_EQ(reading.ticks, c.ticks);
        }
    }
    SetVirtualTime(0.0);
}

TEST(VirtualClock, EachThreadHasItsOwnTime)
{
    PluginLibrary plugin(FRAYLINE_CLOCK_PROBE_PATH, PluginClock::Virtual);
    SetVirtualTime(1.0);
    std::vector<int64_t> seen(4, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            SetVirtualTime(10.0 + static_cast<double>(i));
            for (int repeat = 0; repeat < 1000; ++repeat)
                if (Read(plugin).ticks != static_cast<int64_t>(10 + i) * VirtualTicksPerSecond)
                    return;
            seen[i] = Read(plugin).ticks;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], static_cast<int64_t>(10 + i) * VirtualTicksPerSecond) << "thread " << i;
    EXPECT_EQ(Read(plugin).ticks, VirtualTicksPerSecond);
    SetVirtualTime(0.0);
}

// One binary, opened twice, is one module with one import table: both
// handles read the virtual clock until the last of them closes, and then
// the binary reads the machine's counter again.
TEST(VirtualClock, OpeningTheSameBinaryTwiceStaysConsistent)
{
    SetVirtualTime(-1000.0);  // far from any real reading
    {
        PluginLibrary first(FRAYLINE_CLOCK_PROBE_PATH, PluginClock::Virtual);
        {
            PluginLibrary second(FRAYLINE_CLOCK_PROBE_PATH, PluginClock::Virtual);
            EXPECT_EQ(Read(second).ticks, -1000 * VirtualTicksPerSecond);
            EXPECT_NE(ErrorOf(FRAYLINE_CLOCK_PROBE_PATH, PluginClock::Real)
                          .find("is already loaded with the virtual clock"),
                      std::string::npos);
        }
        EXPECT_EQ(Read(first).ticks, -1000 * VirtualTicksPerSecond);
    }
    PluginLibrary real(FRAYLINE_CLOCK_PROBE_PATH);
    const int64_t before = RealTicks();
    const int64_t read = Read(real).ticks;
    const int64_t after = RealTicks();
    EXPECT_GE(read, before - VirtualTicksPerSecond / 1000);  // counters of two resolutions
    EXPECT_LE(read, after + VirtualTicksPerSecond / 1000);
    EXPECT_NE(ErrorOf(FRAYLINE_CLOCK_PROBE_PATH, PluginClock::Virtual)
                  .find("is already loaded with the real clock"),
              std::string::npos);
    SetVirtualTime(0.0);
}

// Only the loaded binary reads the virtual clock: the rest of the process
// keeps the machine's counter, and on Linux every other clock id a binary
// asks clock_gettime for is the machine's too.
TEST(VirtualClock, EverythingElseKeepsTheMachinesClock)
{
    for (const std::string& path : probes) {
        SCOPED_TRACE(path);
        PluginLibrary plugin(path, PluginClock::Virtual);
        SetVirtualTime(-1000.0);
        const int64_t before = RealTicks();
        EXPECT_EQ(Read(plugin).ticks, -1000 * VirtualTicksPerSecond);
        EXPECT_GE(RealTicks(), before);
        EXPECT_GT(before, 0);
#if !defined(_WIN32)
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const probe::Reading reading = Read(plugin, CLOCK_REALTIME);
        EXPECT_EQ(reading.result, 0);
        EXPECT_NEAR(static_cast<double>(reading.ticks) / 1e9, static_cast<double>(now.tv_sec), 5.0);
        // Every clock a frame time might be read from is virtual ...
        for (clockid_t id :
             {CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW, CLOCK_MONOTONIC_COARSE, CLOCK_BOOTTIME}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(Read(plugin, static_cast<uint32_t>(id)).ticks, -1000 * VirtualTicksPerSecond);
        }
        // ... and the time the process and its thread have used is the
        // machine's.
        for (clockid_t id : {CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID}) {
            SCOPED_TRACE(id);
            const probe::Reading used = Read(plugin, static_cast<uint32_t>(id));
            EXPECT_EQ(used.result, 0);
            EXPECT_GT(used.ticks, 0);
        }
#endif
    }
    SetVirtualTime(0.0);
}

// The binary opened behind the host's back, as a client that loaded it
// first holds it.
#if defined(_WIN32)
void* Keep(const std::string& path)
{
    return LoadLibraryA(path.c_str());
}
PlugMainFunction EntryOf(void* kept)
{
    return reinterpret_cast<PlugMainFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(kept), "plugMain")));
}
void Release(void* kept)
{
    FreeLibrary(static_cast<HMODULE>(kept));
}
// The import table's page is not found from outside the host: not compared.
std::string Permissions(const std::string&)
{
    return "";
}
#else
void* Keep(const std::string& path)
{
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
PlugMainFunction EntryOf(void* kept)
{
    return reinterpret_cast<PlugMainFunction>(dlsym(kept, "plugMain"));
}
void Release(void* kept)
{
    dlclose(kept);
}
// The permissions of the probe's pages, in the order they are mapped.
std::string Permissions(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line, permissions;
    const std::string name = path.substr(path.rfind('/') + 1);
    while (std::getline(maps, line))
        if (line.size() > name.size() &&
            line.compare(line.size() - name.size(), name.size(), name) == 0)
            permissions += line.substr(line.find(' ') + 1, 4) + " ";
    return permissions;
}
#endif

TEST(VirtualClock, TheBinaryGetsItsOwnCounterBackWhileItStaysLoaded)
{
    for (const std::string& path : probes) {
        SCOPED_TRACE(path);
        void* kept = Keep(path);
        ASSERT_NE(kept, nullptr);
        const PlugMainFunction plugMain = EntryOf(kept);
        ASSERT_NE(plugMain, nullptr);
        const std::string untouched = Permissions(path);
        SetVirtualTime(-1000.0);
        {
            PluginLibrary plugin(path, PluginClock::Virtual);
            EXPECT_EQ(Read(plugin).ticks, -1000 * VirtualTicksPerSecond);
            EXPECT_EQ(Permissions(path), untouched);
        }
        probe::Reading reading{-1, -1, -1};
        const int64_t before = RealTicks();
        plugMain(Monotonic, reinterpret_cast<MixedValue>(&reading), 0);
        EXPECT_GE(reading.ticks, before);
        EXPECT_EQ(Permissions(path), untouched);
        Release(kept);
    }
    SetVirtualTime(0.0);
}

TEST(VirtualClock, ABinaryWithoutTheCounterImportIsRefused)
{
    const std::string path = FRAYLINE_RECORDING_PLUGIN_PATH;
    const std::string error = ErrorOf(path, PluginClock::Virtual);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
    EXPECT_NE(error.find("does not import"), std::string::npos) << error;
    EXPECT_NE(error.find("cannot set its clock"), std::string::npos) << error;
#if !defined(_WIN32)
    // Refused, it is closed again ...
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
#endif
    // ... and not left half-held: the real clock loads it.
    EXPECT_NO_THROW(PluginLibrary(path, PluginClock::Real));
}

TEST(VirtualClock, TimesTheCounterCannotHoldAreRefused)
{
    for (double seconds : {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e12})
        EXPECT_THROW(SetVirtualTime(seconds), HostError) << seconds;
    EXPECT_NO_THROW(SetVirtualTime(1e8));  // three years
    SetVirtualTime(0.0);
}

}  // namespace
