#include "tools/EffectInstance.h"

#include "host/HostError.h"
#include "host/VirtualClock.h"
#include "tools/CommandLine.h"
#include "tools/Interruption.h"

namespace frayline {

EffectInstance::Clock::time_point EffectInstance::StartClock(const Effect& effect)
{
    // The plugin reads its clock early in set-up; taking ours just before
    // the call puts the two zeros microseconds apart, where taking it after
    // would add the shader's compile time to every frame's time.
    if (effect.Clock() == PluginClock::Virtual)
        SetVirtualTime(0.0);
    return Clock::now();
}

EffectInstance::EffectInstance(const Effect& effect, uint32_t width, uint32_t height)
    : effect_(effect), setUp_(StartClock(effect)), instance_(effect.Library(), width, height)
{
}

void EffectInstance::Set(uint32_t index, float value)
{
    if (!instance_.Set(index, value))
        throw HostError("the plugin refused " + effect_.DisplayName(index) + " = " +
                        std::to_string(value));
}

float EffectInstance::Get(uint32_t index) const
{
    return instance_.Get(index);
}

std::string EffectInstance::DisplayText(uint32_t index) const
{
    return instance_.DisplayText(index);
}

void EffectInstance::AdvanceTo(double seconds)
{
    // Checked before the conversion: a clock duration holds some 292 years.
    if (!(seconds >= 0.0 && seconds <= MaximumSeconds))
        throw HostError("cannot draw at " + std::to_string(seconds) + " seconds after set-up");
    if (effect_.Clock() == PluginClock::Virtual) {
        SetVirtualTime(seconds);
        virtualNow_ = seconds;
        Interruption::Check();
        return;
    }
    const double left = seconds - std::chrono::duration<double>(Clock::now() - setUp_).count();
    Interruption::Sleep(left);
    Interruption::Check();
}

double EffectInstance::Now() const
{
    if (effect_.Clock() == PluginClock::Virtual)
        return virtualNow_;
    return std::chrono::duration<double>(Clock::now() - setUp_).count();
}

void EffectInstance::Draw(const Texture& input, RenderTarget& target)
{
    // On the virtual clock every frame is a still at its time, whatever was
    // drawn before it, so frame k of a sequence is the picture --at k / fps
    // draws. The machine's clock runs on; its frames follow one another.
    if (effect_.Clock() == PluginClock::Virtual)
        instance_.DrawStill(virtualNow_, input, target);
    else
        instance_.Draw(input, target);
}

}  // namespace frayline
