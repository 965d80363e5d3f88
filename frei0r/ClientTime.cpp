#include "frei0r/ClientTime.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>

namespace frayline {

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

bool UntimedFrames::Usable(double seconds)
{
    return std::isfinite(seconds) && std::fabs(seconds) < 1e9;
}

double UntimedFrames::StepFrom(double seconds)
{
    const double timeBase = seconds / -9223372036854775808.0;
    if (std::isfinite(timeBase) && timeBase >= 1.0 / 1000.0 && timeBase <= 1.0)
        return timeBase;
    return 1.0 / 25.0;
}

double UntimedFrames::Next(double seconds)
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

std::string PaddedRowsWarning(uint32_t width)
{
    using MaxAlign = std::size_t (*)();
    const auto maxAlign = reinterpret_cast<MaxAlign>(dlsym(RTLD_DEFAULT, "av_cpu_max_align"));
    if (!maxAlign)
        return "";
    const std::size_t align = maxAlign();
    if (align < 4 || (std::size_t(width) * 4) % align == 0)
        return "";
    return ("ffmpeg pads the rows of frames " + std::to_string(width) +
            " pixels wide, which frei0r filters cannot see, so the picture comes out garbled: "
            "pad or scale the video to a width that is a multiple of " +
            std::to_string(align / 4) + " pixels first, such as -vf pad=ceil(iw/" +
            std::to_string(align / 4) + ")*" + std::to_string(align / 4) + ":ih");
}

}  // namespace frayline
