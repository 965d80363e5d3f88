#include "frei0r/FrameTime.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frei0r/Say.h"

namespace frayline {
namespace {

// ffmpeg's frei0r filter passes the time in milliseconds, where frei0r says
// seconds (MLT and GStreamer pass seconds). The caller of f0r_update tells
// which: code in libavfilter means milliseconds.
bool CalledFromLibavfilter(const void* caller)
{
    Dl_info info{};
    if (!dladdr(caller, &info) || !info.dli_fname)
        return false;
    const char* slash = std::strrchr(info.dli_fname, '/');
    const char* file = slash ? slash + 1 : info.dli_fname;
    if (std::strncmp(file, "libavfilter.so", 14) == 0)
        return true;
    // An ffmpeg linked statically but exporting its symbols.
    void* object = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    const bool found = object && dlsym(object, "avfilter_version");
    if (object)
        dlclose(object);
    return found;
}

// ffmpeg 5 hands its frei0r filters frames whose rows are padded to the
// CPU's widest vector (av_cpu_max_align: 64 bytes with AVX-512), where
// frei0r's rows are exactly width * 4 bytes. A width whose rows are not a
// multiple of that comes out garbled, for every frei0r filter; the module
// cannot see the padding, so it says what to do instead.
void WarnOfPaddedRows(uint32_t width)
{
    using MaxAlign = std::size_t (*)();
    const auto maxAlign = reinterpret_cast<MaxAlign>(dlsym(RTLD_DEFAULT, "av_cpu_max_align"));
    if (!maxAlign)
        return;
    const std::size_t align = maxAlign();
    if (align < 4 || (std::size_t(width) * 4) % align == 0)
        return;
    Say("ffmpeg pads the rows of frames " + std::to_string(width) +
        " pixels wide, which frei0r filters cannot see, so the picture comes out garbled: "
        "pad or scale the video to a width that is a multiple of " +
        std::to_string(align / 4) + " pixels first, such as -vf pad=ceil(iw/" +
        std::to_string(align / 4) + ")*" + std::to_string(align / 4) + ":ih");
}

}  // namespace

// What the virtual clock can hold, with room to spare.
bool FrameTime::UntimedFrames::Usable(double seconds)
{
    return std::isfinite(seconds) && std::fabs(seconds) < 1e9;
}

// ffmpeg's "no timestamp" carries the time base, which for raw and
// generated video is one frame; where it is no plausible frame, 1/25 s.
double FrameTime::UntimedFrames::StepFrom(double seconds)
{
    const double timeBase = seconds / -9223372036854775808.0;
    if (std::isfinite(timeBase) && timeBase >= 1.0 / 1000.0 && timeBase <= 1.0)
        return timeBase;
    return 1.0 / 25.0;
}

// The time to draw a frame at, given the time the client sent with it.
double FrameTime::UntimedFrames::Next(double seconds)
{
    if (Usable(seconds)) {
        lastTimed = seconds;
        count = 0;
        return seconds;
    }
    if (step == 0.0)
        step = StepFrom(seconds);
    ++count;
    return lastTimed + static_cast<double>(count) * step;
}

double FrameTime::Seconds(const void* caller, double time, uint32_t width)
{
    if (secondsPerUnit_ == 0.0) {
        const bool ffmpeg = CalledFromLibavfilter(caller);
        secondsPerUnit_ = ffmpeg ? 0.001 : 1.0;
        if (ffmpeg)
            WarnOfPaddedRows(width);
    }
    const double sent = time * secondsPerUnit_;
    const bool untimedBefore = untimed_.step != 0.0;
    const double seconds = untimed_.Next(sent);
    if (!untimedBefore && untimed_.step != 0.0) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "frames come without a usable time (%g); each is drawn %g s after the "
                      "last%s",
                      time, untimed_.step,
                      secondsPerUnit_ == 0.001
                          ? " (ffmpeg drops the timestamps of frames whose rows it copies)"
                          : "");
        Say(line);
    }
    return seconds;
}

}  // namespace frayline
