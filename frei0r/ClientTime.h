#pragma once

#include <cstdint>
#include <string>

namespace frayline {

// ffmpeg's frei0r filter passes the time in milliseconds, where frei0r says
// seconds (MLT and GStreamer pass seconds). True when `caller` is code in
// libavfilter.
bool CalledFromLibavfilter(const void* caller);

// Frames that come without a usable time. ffmpeg 5's frei0r filter copies a
// frame whose rows are not laid out as frei0r's are (widths that are not a
// multiple of 16) into a new buffer and passes that buffer's timestamp, which
// is "none": INT64_MIN, times the time base and 1000 like any other. Any
// client may also send NaN. Such frames are still drawn, one frame step after
// the last timed one (or after time 0), so the drift keeps moving evenly.
struct UntimedFrames {
    double lastTimed = 0.0;  // seconds
    long count = -1;         // untimed frames since lastTimed; the first is drawn at it
    double step = 0.0;       // seconds; 0 until the first untimed frame, then fixed

    // What the virtual clock can hold, with room to spare.
    static bool Usable(double seconds);

    // ffmpeg's "no timestamp" carries the time base, which for raw and
    // generated video is one frame; where it is no plausible frame, 1/25 s.
    static double StepFrom(double seconds);

    // The time to draw a frame at, given the time the client sent with it.
    double Next(double seconds);
};

// ffmpeg 5 hands its frei0r filters frames whose rows are padded to the
// CPU's widest vector (av_cpu_max_align: 64 bytes with AVX-512), where
// frei0r's rows are exactly width * 4 bytes. A width whose rows are not a
// multiple of that comes out garbled, for every frei0r filter; the module
// cannot see the padding, so it says what to do instead: the line
// to say, or nothing where ffmpeg keeps the rows as they are.
std::string PaddedRowsWarning(uint32_t width);

}  // namespace frayline
