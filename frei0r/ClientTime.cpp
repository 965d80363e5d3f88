/*
 * Turns the times a frei0r client sends into seconds for the virtual clock. On the first frame,
 * Classify picks a unit from FRAYLINE_TIME_UNIT or from the object file that made the call.
 * Failing both, Next settles it from the first change in the sent time. Frames without a usable
 * time go to Untimed, which steps on from the last timed frame. ClientTime's members carry this
 * from frame to frame, and each choice is reported once through say.
 */
#include "frei0r/ClientTime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace frayline {
namespace {

// ffmpeg's AV_NOPTS_VALUE as its frei0r filter passes it: INT64_MIN times
// the time base times 1000. No client sends a time this far before 0 for a
// real frame, in either unit.
constexpr double NoTimestampBelow = -1e15;
// Untimed divides by this to get ffmpeg's time base back out of its "no timestamp" value.
constexpr double Int64Min = -9223372036854775808.0;

// Frame steps worth believing, in seconds: a time base of 1 ms (Matroska's)
// or 1/90000 s is no frame.
constexpr double ShortestFrame = 1.0 / 300.0;
constexpr double LongestFrame = 1.0;

// The step Untimed uses when neither a timed step nor a believable time base is known.
constexpr double GuessedStep = 1.0 / 25.0;

std::string Basename(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The file the code at `address` was loaded from; the program's own path
// where the loader records none for it.
std::string ObjectOf(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info))
        return "";
    if (info.dli_fname && *info.dli_fname)
        return info.dli_fname;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, std::size_t(length)) : "";
}

// libavfilter as a shared library, or linked into a program that exports
// its symbols.
bool IsLibavfilter(const std::string& object)
{
    if (StartsWith(Basename(object), "libavfilter.so"))
        return true;
    // RTLD_NOLOAD gives a handle only to an object already loaded; it loads nothing new. The dlsym
    // then tests whether that object exports avfilter_version.
    void* handle = dlopen(object.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    const bool found = handle && dlsym(handle, "avfilter_version");
    if (handle)
        dlclose(handle);
    return found;
}

const char* UnitName(TimeUnit unit)
{
    return unit == TimeUnit::Milliseconds ? "milliseconds" : "seconds";
}

}  // namespace

// A value that is set but not recognised fills *problem when it is given. It then answers Unknown,
// the same as an unset variable.
TimeUnit TimeUnitFromEnvironment(std::string* problem)
{
    const char* value = std::getenv("FRAYLINE_TIME_UNIT");
    if (!value || !*value)
        return TimeUnit::Unknown;
    const std::string text = value;
    if (text == "seconds" || text == "s")
        return TimeUnit::Seconds;
    if (text == "milliseconds" || text == "ms")
        return TimeUnit::Milliseconds;
    if (problem)
        *problem = "FRAYLINE_TIME_UNIT=" + text +
                   " is neither seconds nor milliseconds; the unit is chosen as if it were unset";
    return TimeUnit::Unknown;
}

ClientTime::ClientTime(uint32_t width, TimeUnit forced) : width_(width), forced_(forced)
{
}

void ClientTime::Choose(TimeUnit unit, const std::string& why, const Say& say)
{
    unit_ = unit;
    say(std::string("times taken as ") + UnitName(unit) + " (" + why +
        "); FRAYLINE_TIME_UNIT=seconds or milliseconds says otherwise");
}

// Only the first call has any effect, so the padded-rows warning is said once per ClientTime.
void ClientTime::KnowFfmpeg(const Say& say)
{
    if (ffmpeg_)
        return;
    ffmpeg_ = true;
    const std::string warning = PaddedRowsWarning(width_);
    if (!warning.empty())
        say(warning);
}

void ClientTime::Classify(const void* caller, const Say& say)
{
    // Set first, so Classify runs only once even when neither the environment nor the caller
    // settles the unit.
    classified_ = true;
    const std::string object = ObjectOf(caller);
    const std::string file = Basename(object);
    TimeUnit byCaller = TimeUnit::Unknown;
    std::string why;
    if (!object.empty() && (IsLibavfilter(object) || StartsWith(file, "ffmpeg"))) {
        KnowFfmpeg(say);
        byCaller = TimeUnit::Milliseconds;
        why = "ffmpeg's frei0r filter passes them";
    } else if (file.find("mltfrei0r") != std::string::npos ||
               file.find("gstfrei0r") != std::string::npos) {
        byCaller = TimeUnit::Seconds;
        why = "the caller is " + file;
    }
    // FRAYLINE_TIME_UNIT outranks whatever the caller's file suggested.
    if (forced_ != TimeUnit::Unknown)
        Choose(forced_, "FRAYLINE_TIME_UNIT", say);
    else if (byCaller != TimeUnit::Unknown)
        Choose(byCaller, why, say);
}

double ClientTime::Next(double sent, const void* caller, const Say& say)
{
    if (!classified_)
        Classify(caller, say);
    // Requiring a finite value keeps -inf out of this branch; infinities and NaN reach Untimed
    // through usable instead.
    const bool noTimestamp = sent <= NoTimestampBelow && std::isfinite(sent);
    if (noTimestamp) {
        KnowFfmpeg(say);
        if (unit_ == TimeUnit::Unknown)
            Choose(TimeUnit::Milliseconds, "ffmpeg's \"no timestamp\" came", say);
    }

    const bool usable = std::isfinite(sent) && !noTimestamp;
    if (usable && unit_ == TimeUnit::Unknown) {
        if (!haveSent_) {
            haveSent_ = true;
            firstSent_ = sent;
        } else if (sent != firstSent_) {
            const double step = std::fabs(sent - firstSent_);
            char why[96];
            std::snprintf(why, sizeof why, "the first step between frames, %g, is %s 1", step,
                          step > 1.0 ? "more than" : "at most");
            Choose(step > 1.0 ? TimeUnit::Milliseconds : TimeUnit::Seconds, why, say);
            // The frames so far were drawn as if in seconds; what follows
            // steps from where they really were.
            if (timedBefore_)
                lastTimed_ = unit_ == TimeUnit::Milliseconds ? firstSent_ / 1000.0 : firstSent_;
        }
    }
    // While the unit is still Unknown, sent is taken as seconds.
    const double seconds = unit_ == TimeUnit::Milliseconds ? sent / 1000.0 : sent;
    // What the virtual clock can hold, with room to spare.
    if (usable && std::fabs(seconds) < 1e9) {
        // lastStep_ comes only from two timed frames in a row with a changed time, so a gap of
        // untimed frames never feeds into it.
        if (timedBefore_ && untimedSince_ == 0 && seconds != lastTimed_)
            lastStep_ = std::fabs(seconds - lastTimed_);
        timedBefore_ = true;
        lastTimed_ = seconds;
        untimedSince_ = 0;
        return seconds;
    }
    return Untimed(sent, say);
}

double ClientTime::Untimed(double sent, const Say& say)
{
    double step = lastStep_;
    std::string how = "the step between the last two timed frames";
    if (step == 0.0 && ffmpeg_ && sent <= NoTimestampBelow) {
        // Example: a 1/25 s time base arrives as Int64Min * 0.04 * 1000, about -3.7e20. Dividing
        // by 1000 and then by Int64Min gives 0.04, which lies within [1/300, 1], so one frame is
        // 0.04 s.
        const double timeBase = sent / 1000.0 / Int64Min;
        if (timeBase >= ShortestFrame && timeBase <= LongestFrame) {
            step = timeBase;
            how = "the stream's time base, one frame";
        }
    }
    if (step == 0.0) {
        step = GuessedStep;
        how = ffmpeg_ ? "a guess: ffmpeg's time base is no frame; " + PadAndCropAdvice(width_) +
                            " keeps ffmpeg's timestamps, and fps=source_fps before the filter "
                            "makes its time base one frame"
                      : "a guess: the client gave no frame a time, and no frame rate";
    }
    ++untimedSince_;
    if (!saidUntimed_) {
        saidUntimed_ = true;
        char line[160];
        std::snprintf(line, sizeof line,
                      "frames come without a time (%g); each is drawn %g s after the last, ", sent,
                      step);
        say(line + how +
            (ffmpeg_ ? " (ffmpeg drops the timestamps of frames whose rows it copies)" : ""));
    }
    // Example: lastTimed_ = 2.0 and step = 0.04. The third untimed frame in a row gets 2.0 + 3 *
    // 0.04 = 2.12.
    return lastTimed_ + static_cast<double>(untimedSince_) * step;
}

std::string PaddedRowsWarning(uint32_t width)
{
    // Widths that are multiples of 16, 0 included, get no warning. Width 100 is reported as rows
    // (100 + 15) / 16 * 16 = 112 pixels apart.
    if (width % 16 == 0)
        return "";
    return "ffmpeg lays out the rows of frames " + std::to_string(width) + " pixels wide " +
           std::to_string((width + 15) / 16 * 16) +
           " pixels apart, which frei0r filters cannot see, so the picture comes out garbled: " +
           PadAndCropAdvice(width) + " restores it";
}

std::string PadAndCropAdvice(uint32_t width)
{
    return "-vf \"pad=ceil(iw/64)*64:ih,frei0r=frayline:...,crop=" + std::to_string(width) +
           ":ih:0:0\"";
}

}  // namespace frayline
