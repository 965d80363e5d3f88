/*
 * Mirrors the plugin's clock and its two drift phases from the ticks and speeds the host hands it,
 * and plans frames that bring them back to rest. Advance replays one frame's arithmetic. Cancel
 * searches, for one axis, a tick and speed whose frame zeroes that phase exactly, and tries each
 * candidate on a copy. Rewind chains up to two cancellations and a closing frame at the start
 * tick, then checks the result with AtRest. Forget blocks Rewind until Reset.
 */
#include "host/DriftModel.h"

#include <cmath>
#include <initializer_list>

namespace frayline {
namespace {

// The plugin's noise period and fold bound (effect/Skewgrain.h): the phases
// enter its shader as t * 3.1415f, so the noise repeats every 2 pi / 3.1415f.
constexpr double noisePeriod = 2.0 * 3.14159265358979323846 / double(3.1415f);
// Wrap folds only phases whose magnitude exceeds this.
constexpr double phaseBound = 256.0;

// The counter range the virtual clock keeps to (host/VirtualClock.h).
constexpr double tickRange = 4611686018427387904.0;

}  // namespace

DriftModel::DriftModel(int64_t startTicks, int64_t ticksPerSecond)
    : startTicks_(startTicks), ticksPerSecond_(ticksPerSecond),
      ticksPerMillisecond_(static_cast<double>(ticksPerSecond) / 1000.0), lowestStep_(-40)
{
    // Floats in the binade [2^s, 2^(s+1)) lie 2^(s-23) apart, so s rises until that spacing covers
    // two ticks. At 10,000,000 ticks per second, s - 23 = -23 gives 1.19 ticks and -22 gives 2.38,
    // so lowestStep_ ends at 1.
    while (std::ldexp(1.0, lowestStep_ - 23) * static_cast<double>(ticksPerSecond) < 2.0)
        ++lowestStep_;
}

void DriftModel::Reset()
{
    known_ = true;
    currentTime_ = 0.0;
    phaseX_ = 0.0f;
    phaseY_ = 0.0f;
}

void DriftModel::Forget()
{
    known_ = false;
}

double DriftModel::Wrap(double phase)
{
    // NaN fails the comparison and infinity fails isfinite, so both come back unchanged.
    // std::remainder returns a value within half a period of zero.
    if (!(std::fabs(phase) > phaseBound) || !std::isfinite(phase))
        return phase;
    return std::remainder(phase, noisePeriod);
}

void DriftModel::Advance(int64_t ticks, float speedX, float speedY)
{
    const double previousTime = currentTime_;
    // Subtracting as unsigned keeps wrap-around defined, and a counter before the start gives a
    // negative elapsed time.
    const int64_t elapsed =
        static_cast<int64_t>(static_cast<uint64_t>(ticks) - static_cast<uint64_t>(startTicks_));
    currentTime_ = static_cast<double>(elapsed) / ticksPerMillisecond_ / 1000.0;
    // dt is rounded to float before it scales the factor, as in the plugin.
    const float dt = static_cast<float>(currentTime_ - previousTime);
    phaseX_ = static_cast<float>(Wrap((2.0 * speedX - 1.0) * dt * 2.0 + phaseX_));
    phaseY_ = static_cast<float>(Wrap((2.0 * speedY - 1.0) * dt * 2.0 + phaseY_));
}

bool DriftModel::AtRest() const
{
    return known_ && currentTime_ == 0.0 && phaseX_ == 0.0f && phaseY_ == 0.0f;
}

bool DriftModel::Cancel(int axis, Step& step) const
{
    const float phase = axis == 0 ? phaseX_ : phaseY_;
    int exponent = 0;
    std::frexp(phase, &exponent);  // 2^(exponent - 1) <= |phase| < 2^exponent
    // A few binades from the lowest, in case rounding of the clock's doubles
    // misses every tick in one.
    for (int stepExponent = lowestStep_; stepExponent < lowestStep_ + 4; ++stepExponent) {
        // |phase| / 2^(j + 1) in [2^stepExponent, 2^(stepExponent + 1)).
        const int j = exponent - 2 - stepExponent;
        // Example: phase 3.0 has exponent 2. With stepExponent 1, j = -1, so the factor is -0.5,
        // the speed 0.25 and dt = 3 / 2^0 = 3, and -0.5 * 3 * 2 = -3.
        const double factor = std::ldexp(phase > 0.0f ? -1.0 : 1.0, j);
        const float speed = static_cast<float>((factor + 1.0) / 2.0);
        if (2.0 * speed - 1.0 != factor)
            continue;  // the speed is no float: the phase is too small
        const double dt = std::fabs(static_cast<double>(phase)) / std::ldexp(1.0, j + 1);
        const double target = (currentTime_ + dt) * static_cast<double>(ticksPerSecond_);
        if (!(std::fabs(target) < tickRange / 2.0))
            return false;
        const int64_t nearest = startTicks_ + std::llround(target);
        // Neighbouring ticks are tried because a tick's time, rounded through doubles to a float
        // dt, may miss the exact dt.
        for (int64_t offset : {0, 1, -1, 2, -2}) {
            const Step candidate{nearest + offset, axis == 0 ? speed : 0.5f,
                                 axis == 0 ? 0.5f : speed};
            DriftModel next = *this;
            next.Advance(candidate.ticks, candidate.speedX, candidate.speedY);
            const bool cancelled = axis == 0 ? next.phaseX_ == 0.0f : next.phaseY_ == 0.0f;
            const bool held = axis == 0 ? next.phaseY_ == phaseY_ : next.phaseX_ == phaseX_;
            if (cancelled && held) {
                step = candidate;
                return true;
            }
        }
    }
    return false;
}

bool DriftModel::Rewind(Plan& plan) const
{
    plan.count = 0;
    if (!known_ || !std::isfinite(phaseX_) || !std::isfinite(phaseY_))
        return false;
    DriftModel state = *this;
    for (int axis = 0; axis < 2; ++axis) {
        if ((axis == 0 ? state.phaseX_ : state.phaseY_) == 0.0f)
            continue;
        Step& step = plan.steps[plan.count];
        if (!state.Cancel(axis, step))
            return false;
        state.Advance(step.ticks, step.speedX, step.speedY);
        ++plan.count;
    }
    if (state.currentTime_ != 0.0) {
        // Elapsed is 0 at the start tick, so the clock returns to 0. Both factors are 0, so the
        // phases stay at 0.
        plan.steps[plan.count] = Step{startTicks_, 0.5f, 0.5f};
        state.Advance(startTicks_, 0.5f, 0.5f);
        ++plan.count;
    }
    return state.AtRest();
}

}  // namespace frayline
