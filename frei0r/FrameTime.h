#pragma once

#include <cstdint>

namespace frayline {

// The time each frame of one instance is drawn at, from the time its client
// sends with it: the unit the client uses, and frames that come without a
// usable time.
class FrameTime {
public:
    // Seconds to draw the frame at. `caller` is the address f0r_update was
    // called from (which client), `width` the instance's frame width.
    double Seconds(const void* caller, double time, uint32_t width);

private:
    // Frames that come without a usable time. ffmpeg 5's frei0r filter copies
    // a frame whose rows are not laid out as frei0r's are (widths that are not
    // a multiple of 16) into a new buffer and passes that buffer's timestamp,
    // which is "none": INT64_MIN, times the time base and 1000 like any other.
    // Any client may also send NaN. Such frames are still drawn, one frame
    // step after the last timed one (or after time 0), so the drift keeps
    // moving evenly.
    struct UntimedFrames {
        double lastTimed = 0.0;  // seconds
        long count = -1;         // untimed frames since lastTimed; the first is drawn at it
        double step = 0.0;       // seconds; 0 until the first untimed frame, then fixed

        static bool Usable(double seconds);
        static double StepFrom(double seconds);
        double Next(double seconds);
    };

    // Resolved at the first update: 1 for seconds, 0.001 for milliseconds.
    double secondsPerUnit_ = 0.0;
    UntimedFrames untimed_;
};

}  // namespace frayline
