#pragma once

#include <cstdint>

namespace frayline {

// What the Frayline plugin's clock and drift phases hold, worked out on the
// host's side from the virtual ticks and the speeds it gave the plugin, with
// the plugin's own arithmetic (the same operations in the same order, in
// doubles, built like the plugin without contraction). It tells the host how
// to bring an instance back to the state it had right after set-up (clock
// at 0, both phases 0) through frames without an input texture, which
// advance the plugin's clock and phases and draw nothing.
//
// A phase a on one axis is cancelled by one such frame in which that axis's
// speed is 0.5 -+ 2^(j-1), so that its factor (2 * speed - 1) is exactly
// -+2^j, and the clock steps forward by the float dt with -+2^j * dt * 2 ==
// -a exactly: dt is a scaled by a power of two, so a float, and j puts it
// where floats lie at least two ticks apart, so some whole tick reads as
// exactly dt. The other axis is held at speed 0.5, whose factor is exactly 0.
// A last frame at set-up time with both speeds at 0.5 puts the clock back at
// 0. Every step is checked on a copy of the model before it is offered.
class DriftModel {
public:
    // One frame without input: the counter at `ticks`, the speeds set.
    struct Step {
        int64_t ticks;
        float speedX;
        float speedY;
    };
    struct Plan {
        Step steps[3];
        int count = 0;
    };

    // A plugin set up with its counter at `startTicks`, counting
    // `ticksPerSecond`.
    DriftModel(int64_t startTicks, int64_t ticksPerSecond);

    // A new instance set up at the same start: at rest.
    void Reset();

    // The plugin's state is no longer known (a frame this model did not see):
    // no plan until the next Reset.
    void Forget();

    // One FF_PROCESSOPENGL, drawn or not, with the counter at `ticks` and
    // these speeds.
    void Advance(int64_t ticks, float speedX, float speedY);

    // Clock at 0 and both phases 0, as right after set-up.
    bool AtRest() const;

    // The frames that bring the plugin back to rest, into `plan`; false where
    // no exact way is known (a phase that is not finite or too small to
    // cancel, a state not known): then only a new instance is at rest.
    bool Rewind(Plan& plan) const;

    double CurrentTime() const { return currentTime_; }
    float PhaseX() const { return phaseX_; }
    float PhaseY() const { return phaseY_; }

    // The plugin's phase fold: unchanged up to 256 (and when not finite),
    // else the same point of the noise, whole noise periods taken out.
    static double Wrap(double phase);

private:
    bool Cancel(int axis, Step& step) const;

    int64_t startTicks_;
    int64_t ticksPerSecond_;
    double ticksPerMillisecond_;
    // The lowest binade of clock steps whose floats lie two ticks apart or
    // more: 2^lowestStep_ seconds.
    int lowestStep_;
    bool known_ = true;
    double currentTime_ = 0.0;
    float phaseX_ = 0.0f;
    float phaseY_ = 0.0f;
};

}  // namespace frayline
