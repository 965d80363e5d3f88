#include "ClockProbe.h"
#include "ffgl/FFGL.h"
#include "platform/Export.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <time.h>
#endif

#if defined(FRAYLINE_PROBE_DATA_REFERENCE)
// The counter's address stored in data, as a table of function pointers
// would hold it: a plain pointer relocation, not a PLT or GOT slot.
using Gettime = int (*)(clockid_t, timespec*);
Gettime const counter[] = {&clock_gettime};
#define COUNTER (*static_cast<const volatile Gettime*>(&counter[0]))
#else
#define COUNTER clock_gettime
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
    reading->result = COUNTER(static_cast<clockid_t>(clock), &now);
    reading->ticks = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    reading->frequency = 1000000000;
#endif
    return 0;
}
