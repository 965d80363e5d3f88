#pragma once

// A stand-in plugin that reads the counter as the effect does (Linux:
// clock_gettime; Windows: QueryPerformanceCounter and
// QueryPerformanceFrequency) and hands the reading back, so that tests can
// see what a binary loaded with the virtual clock reads. Shared by the
// plugin and the test.

#include <cstdint>

namespace probe {

// plugMain(clock, address of a Reading, 0): on Linux `clock` is the clock id
// given to clock_gettime; on Windows it is not read. Answers 0.
struct Reading {
    int64_t ticks;      // Linux: seconds * 1e9 + nanoseconds
    int64_t frequency;  // ticks per second
    int32_t result;     // what the counter function answered
};

}  // namespace probe
