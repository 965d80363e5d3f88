#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "host/PluginInstance.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "tools/Effect.h"

namespace frayline {

// One instance of an effect bound to the current GL context, for pictures
// of one size. The plugin starts its clock when the instance is set up and
// reads it again at every frame; AdvanceTo() is how a frame is drawn at a
// chosen time after set-up.
//
// On the virtual clock (host/VirtualClock.h) the instance is set up at time
// 0 and AdvanceTo() sets the time the next frame reads, at once; every frame
// is then drawn as a still at that time (PluginInstance::DrawStill), the
// picture a new instance draws first, whatever came before. On the
// real clock SetUpTime() is the zero of the plugin's clock as this side sees
// it (std::chrono::steady_clock, which is the same monotonic clock on
// Linux), and AdvanceTo() sleeps until then. The virtual time is the calling
// thread's: set up, advance and draw on one thread.
class EffectInstance {
public:
    using Clock = std::chrono::steady_clock;

    // Throws HostError when the plugin refuses the instance.
    EffectInstance(const Effect& effect, uint32_t width, uint32_t height);

    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    // Throws HostError when the plugin refuses the value.
    void Set(uint32_t index, float value);

    // The value the plugin holds for a parameter (FF_GETPARAMETER).
    float Get(uint32_t index) const;

    // The plugin's text for a parameter's current value ("" for none).
    std::string DisplayText(uint32_t index) const;

    Clock::time_point SetUpTime() const { return setUp_; }

    // The next frame is drawn at `seconds` after set-up. On the real clock
    // this sleeps until then and returns at once when that is past.
    void AdvanceTo(double seconds);

    // Seconds since set-up on the plugin's clock: the time last set on the
    // virtual clock, the time elapsed on the real one.
    double Now() const;

    // Has the plugin draw `input` into `target`, as a host does it: the
    // target's framebuffer bound, its viewport and identity matrices set.
    // Throws HostError when the plugin fails or leaves a GL error.
    void Draw(const Texture& input, RenderTarget& target);

private:
    // The zero of the plugin's clock, taken just before its set-up.
    static Clock::time_point StartClock(const Effect& effect);

    const Effect& effect_;
    Clock::time_point setUp_;  // before instance_: the plugin's clock starts in its set-up
    PluginInstance instance_;
    double virtualNow_ = 0.0;
};

}  // namespace frayline
