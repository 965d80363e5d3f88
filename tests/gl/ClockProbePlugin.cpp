#include "ClockProbe.h"
#include "platform/Export.h"
#include "ffgl/FFGL.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <time.h>
#endif

FF_EXPORT MixedValue FF_CALL plugMain(uint32_t clock, MixedValue input, uintptr_t)
{
    auto* reading = reinterpret_cast<probe::Reading*>(input);
#if defined(_WIN32)
    (void)clock;
    LARGE_INTEGER counter{}, frequency{};
    reading->result = QueryPerformanceCounter(&counter) && QueryPerformanceFrequency(&frequency);
    reading->ticks = counter.QuadPart;
    reading->frequency = frequency.QuadPart;
#else
    timespec now{};
    reading->result = clock_gettime(static_cast<clockid_t>(clock), &now);
    reading->ticks = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    reading->frequency = 1000000000;
#endif
    return 0;
}
