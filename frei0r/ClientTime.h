#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace frayline {

// The unit of the times a client passes to f0r_update. frei0r says seconds,
// and MLT and GStreamer pass seconds; ffmpeg's frei0r filter passes
// milliseconds (pts x time base x 1000).
enum class TimeUnit { Unknown, Seconds, Milliseconds };

// FRAYLINE_TIME_UNIT: "seconds" or "milliseconds" (also "s", "ms"), the
// user's last word over the module's choice. Unknown when unset; a value it
// does not know is Unknown too, and `problem` says so.
TimeUnit TimeUnitFromEnvironment(std::string* problem);

// How one instance turns the client's times into the plugin's seconds.
//
// The unit is chosen once: as FRAYLINE_TIME_UNIT says; else by the caller
// (code in libavfilter, or a program named ffmpeg, passes milliseconds;
// MLT's and GStreamer's frei0r code seconds); else by ffmpeg's "no
// timestamp" value, which nothing else sends; else by the times themselves:
// a video's frames are not seconds apart, so a first step between two times
// of more than 1 means milliseconds. Until then, times are taken as seconds
// (a first frame at 0 is the same in both).
//
// Frames that come without a usable time (ffmpeg's "no timestamp", NaN,
// infinities) are spaced by the last step seen between two timed frames;
// where there was none, by ffmpeg's time base when that is one frame (as
// after fps=source_fps); where neither is known, 1/25 s, and a line says
// what to add.
class ClientTime {
public:
    using Say = std::function<void(const std::string&)>;

    // `width`: of the instance's frames, for the rows ffmpeg pads.
    ClientTime(uint32_t width, TimeUnit forced);

    // The time, in seconds, to draw the frame that came with `sent` from
    // code at `caller`. Says what it chose, once, through `say`.
    double Next(double sent, const void* caller, const Say& say);

    TimeUnit Unit() const { return unit_; }

private:
    void Classify(const void* caller, const Say& say);
    void Choose(TimeUnit unit, const std::string& why, const Say& say);
    void KnowFfmpeg(const Say& say);
    double Untimed(double sent, const Say& say);

    uint32_t width_;
    TimeUnit forced_;
    TimeUnit unit_ = TimeUnit::Unknown;
    bool classified_ = false;
    bool ffmpeg_ = false;
    bool haveSent_ = false;
    double firstSent_ = 0.0;  // the first usable time, in the client's unit
    bool timedBefore_ = false;
    double lastTimed_ = 0.0;  // seconds
    double lastStep_ = 0.0;   // seconds between the last two timed frames; 0 until seen
    long untimedSince_ = -1;  // untimed frames since lastTimed_; with no timed frame yet
                              // the first is drawn at 0
    bool saidUntimed_ = false;
};

// ffmpeg 5.1 gives its frei0r filters frames whose rows are 16 pixels
// apart, rounded up, where frei0r's rows are exactly `width` pixels: other
// widths come out garbled, for every frei0r filter, and the module cannot
// see where the rows start. The line to say, or nothing where rows fit.
std::string PaddedRowsWarning(uint32_t width);

// The filters that keep an ffmpeg 5.1 frame's rows and timestamp intact
// around frei0r: padding to 64 pixels (the widest row alignment of any CPU's
// buffers), and cropping back to `width` after.
std::string PadAndCropAdvice(uint32_t width);

}  // namespace frayline
