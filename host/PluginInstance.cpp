/*
 * Wraps one plugin instance. Instantiate makes it at width_ x height_, Set records each accepted
 * value in given_, and every frame goes through DrawFrame under a GL error check. A still first
 * calls BringBack: when drift_ (a DriftModel started at the set-up ticks) is not at rest, the
 * instance goes back to its post-set-up state. That happens either through Replay of input-less
 * frames with planned X and Y Speed values, or through Renew, which replaces the instance and
 * resends given_. DrawStillFrame then sets the virtual ticks, draws, and tells drift_ what it
 * drew.
 */
#include "host/PluginInstance.h"

#include <cstring>

#include "host/GLCheck.h"
#include "host/HostError.h"
#include "host/PluginEffect.h"
#include "host/VirtualClock.h"

namespace frayline {
namespace {

int64_t StartTicks(const PluginLibrary& library)
{
    // On the real clock the start is 0, and the virtual clock is never read.
    return library.Clock() == PluginClock::Virtual ? VirtualTicks() : 0;
}

}  // namespace

// drift_ is built from startTicks_, which the class declares before it, so the model already
// starts at the set-up ticks.
PluginInstance::PluginInstance(const PluginLibrary& library, uint32_t width, uint32_t height)
    : library_(library), width_(width), height_(height), startTicks_(StartTicks(library)),
      drift_(startTicks_, VirtualTicksPerSecond)
{
    Instantiate();
}

PluginInstance::~PluginInstance()
{
    if (instance_ != 0)
        library_.DeinstantiateGL(instance_);
}

void PluginInstance::Instantiate()
{
    const FFGLViewportStruct viewport{0, 0, width_, height_};
    const MixedValue answer = library_.InstantiateGL(&viewport);
    // Any of three answers means refusal: FF_ALLBITS, 0, or FF_FAIL in the low 32 bits. In those
    // cases instance_ keeps its old value.
    if (answer == FF_ALLBITS || answer == 0 || static_cast<uint32_t>(answer) == FF_FAIL)
        throw HostError("the plugin refused an instance of " + std::to_string(width_) + "x" +
                        std::to_string(height_));
    instance_ = answer;
}

bool PluginInstance::Set(uint32_t index, float value)
{
    // A refused value is not recorded, so Renew resends only values the plugin took.
    if (library_.SetParameter(instance_, index, value) != FF_SUCCESS)
        return false;
    // One entry per index: a repeat overwrites the earlier value in place, and the order of first
    // setting is kept.
    for (auto& given : given_)
        if (given.first == index) {
            given.second = value;
            return true;
        }
    given_.emplace_back(index, value);
    return true;
}

float PluginInstance::Get(uint32_t index) const
{
    return library_.GetParameter(instance_, index);
}

std::string PluginInstance::DisplayText(uint32_t index) const
{
    const char* text = library_.ParameterDisplay(instance_, index);
    return text ? std::string(text, strnlen(text, 256)) : "";
}

void PluginInstance::DrawFrame(const FFGLTextureStruct& input, uint32_t framebuffer)
{
    // Errors left by anything before are not the plugin's.
    GlErrorCheck errors;
    FFGLTextureStruct record = input;
    FFGLTextureStruct* inputs[1] = {&record};
    ProcessOpenGLStruct frame{1, inputs, framebuffer};
    if (library_.ProcessOpenGL(instance_, &frame) != FF_SUCCESS)
        throw HostError("the plugin failed to draw a frame");
    errors.Check("the plugin left a GL error after drawing a frame");
}

void PluginInstance::Draw(const Texture& input, RenderTarget& target)
{
    // A frame at a time the drift model does not know.
    drift_.Forget();
    // The target's framebuffer is bound first, and its handle is also passed to the plugin as the
    // host framebuffer.
    target.Bind();
    DrawFrame(input.Record(), target.Handle());
}

void PluginInstance::FindSpeeds()
{
    // Names are looked up once per instance, on the first still.
    if (speedsFound_)
        return;
    speedsFound_ = true;
    const uint32_t count = library_.NumParameters();
    // The count != FF_FAIL test skips the loop entirely when the plugin will not give a count.
    for (uint32_t i = 0; i < count && count != FF_FAIL; ++i) {
        const char* name = library_.ParameterName(i);
        if (!name)
            continue;
        // Names are compared after trimming, so " X Speed " also matches.
        const std::string trimmed = Trim(std::string(name, strnlen(name, 16)));
        if (trimmed == "X Speed")
            speedX_ = i;
        else if (trimmed == "Y Speed")
            speedY_ = i;
    }
    // The model follows both speeds or neither; with only one found, both become -1, and a still
    // that needs a rewind renews instead.
    if (speedX_ < 0 || speedY_ < 0)
        speedX_ = speedY_ = -1;
}

void PluginInstance::Replay(const DriftModel::Plan& plan)
{
    // Reached only when speedX_ >= 0, which after FindSpeeds means both indices were found.
    const uint32_t x = uint32_t(speedX_);
    const uint32_t y = uint32_t(speedY_);
    // The current speeds are saved so they can be restored once the plan has overwritten them.
    const float speedX = Get(x);
    const float speedY = Get(y);
    // No input texture: the plugin advances its clock and phases, answers
    // FF_FAIL and makes no GL call.
    ProcessOpenGLStruct empty{0, nullptr, 0};
    for (int i = 0; i < plan.count; ++i) {
        const DriftModel::Step& step = plan.steps[i];
        library_.SetParameter(instance_, x, step.speedX);
        library_.SetParameter(instance_, y, step.speedY);
        // Each step's ticks become the virtual time the plugin reads during that input-less frame.
        SetVirtualTicks(step.ticks);
        library_.ProcessOpenGL(instance_, &empty);
        // drift_ follows each replayed step so that it matches what the plugin went through.
        drift_.Advance(step.ticks, step.speedX, step.speedY);
    }
    library_.SetParameter(instance_, x, speedX);
    library_.SetParameter(instance_, y, speedY);
}

void PluginInstance::Renew()
{
    if (instance_ != 0)
        library_.DeinstantiateGL(instance_);
    // Cleared before Instantiate, so a throw leaves no handle for the destructor to deinstantiate
    // a second time.
    instance_ = 0;
    // The new instance gets the same set-up time as the one it replaces, as a still needs.
    SetVirtualTicks(startTicks_);
    Instantiate();
    // The values this instance was given, as sent: the plugin's own answers
    // to FF_GETPARAMETER need not give them back.
    for (const auto& [index, value] : given_)
        library_.SetParameter(instance_, index, value);
    drift_.Reset();
}

// Brings the instance back to its state right after set-up, as a still
// needs it; the still's time in the counter's ticks.
int64_t PluginInstance::BringBack(double seconds)
{
    if (library_.Clock() != PluginClock::Virtual)
        throw HostError("a still needs the plugin on the host's clock");
    // The still's time is the set-up ticks plus the offset in ticks, so every still is measured
    // from the same origin.
    const int64_t ticks = startTicks_ + VirtualTicksAt(seconds);
    FindSpeeds();
    // An instance still at rest needs neither replay nor renewal.
    if (!drift_.AtRest()) {
        DriftModel::Plan plan;
        if (speedX_ >= 0 && drift_.Rewind(plan))
            Replay(plan);
        else
            Renew();
    }
    return ticks;
}

void PluginInstance::DrawStillFrame(int64_t ticks, const FFGLTextureStruct& input,
                                    uint32_t framebuffer)
{
    SetVirtualTicks(ticks);
    try {
        DrawFrame(input, framebuffer);
    } catch (...) {
        // After a failed frame the plugin's state is unknown, so the model drops what it knew
        // before the error is passed on.
        drift_.Forget();
        throw;
    }
    // Records the ticks and speeds this frame drew at, so the next still can rewind from here.
    // Without speed parameters the model forgets.
    if (speedX_ >= 0)
        drift_.Advance(ticks, Get(uint32_t(speedX_)), Get(uint32_t(speedY_)));
    else
        drift_.Forget();
}

void PluginInstance::DrawStill(double seconds, const Texture& input, RenderTarget& target)
{
    const int64_t ticks = BringBack(seconds);
    target.Bind();
    DrawStillFrame(ticks, input.Record(), target.Handle());
}

void PluginInstance::DrawStill(double seconds, const FFGLTextureStruct& input, uint32_t framebuffer,
                               uint32_t width, uint32_t height)
{
    const int64_t ticks = BringBack(seconds);
    // Binds the outside framebuffer at the given size, as Bind does for a host target, before
    // drawing into it.
    RenderTarget::BindFramebuffer(framebuffer, width, height);
    DrawStillFrame(ticks, input, framebuffer);
}

}  // namespace frayline
