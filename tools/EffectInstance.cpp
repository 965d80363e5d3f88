#include "tools/EffectInstance.h"

#include <cstring>
#include <thread>

#include "host/GLCheck.h"
#include "host/HostError.h"
#include "host/VirtualClock.h"
#include "platform/GL.h"
#include "tools/CommandLine.h"
#include "tools/Interruption.h"

namespace frayline {

EffectInstance::EffectInstance(const Effect& effect, uint32_t width, uint32_t height)
    : effect_(effect)
{
    const FFGLViewportStruct viewport{0, 0, width, height};
    // The plugin reads its clock early in set-up; taking ours just before
    // the call puts the two zeros microseconds apart, where taking it after
    // would add the shader's compile time to every frame's time.
    setUp_ = Clock::now();
    if (effect_.Clock() == PluginClock::Virtual)
        SetVirtualTime(0.0);
    const MixedValue answer = effect_.Library().InstantiateGL(&viewport);
    if (answer == FF_ALLBITS || answer == 0)
        throw HostError("the plugin refused an instance of " + std::to_string(width) + "x" +
                        std::to_string(height));
    instance_ = answer;
}

EffectInstance::~EffectInstance()
{
    effect_.Library().DeinstantiateGL(instance_);
}

void EffectInstance::Set(uint32_t index, float value)
{
    if (effect_.Library().SetParameter(instance_, index, value) != FF_SUCCESS)
        throw HostError("the plugin refused " + effect_.DisplayName(index) + " = " +
                        std::to_string(value));
}

float EffectInstance::Get(uint32_t index) const
{
    return effect_.Library().GetParameter(instance_, index);
}

std::string EffectInstance::DisplayText(uint32_t index) const
{
    const char* text = effect_.Library().ParameterDisplay(instance_, index);
    return text ? std::string(text, strnlen(text, 256)) : "";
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
    target.Bind();
    // Errors left by anything before are not the plugin's.
    GlErrorCheck errors;
    FFGLTextureStruct record = input.Record();
    FFGLTextureStruct* inputs[1] = {&record};
    ProcessOpenGLStruct frame{1, inputs, target.Handle()};
    if (effect_.Library().ProcessOpenGL(instance_, &frame) != FF_SUCCESS)
        throw HostError("the plugin failed to draw a frame");
    errors.Check("the plugin left a GL error after drawing a frame");
}

}  // namespace frayline
