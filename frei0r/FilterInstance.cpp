#include "frei0r/FilterInstance.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frei0r/Say.h"
#include "host/HostError.h"
#include "host/VirtualClock.h"
#include "platform/GL.h"

// GL_MESA_pack_invert, past the loader's GL 2.0.
#define FRAYLINE_GL_PACK_INVERT_MESA 0x8758

namespace frayline {
namespace {

// Set-up and tear-down go one instance at a time. The plugin's and the
// host's GL entry points bind themselves at their first call (glad's
// on-demand loader), and the plugin's instance bookkeeping is its own
// business: serialising these keeps both from racing, while updates, the
// work that costs, run side by side.
std::mutex& SetUpMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Copies rows in reverse order: top-first to bottom-first and back.
void Flip(const uint8_t* from, uint8_t* to, uint32_t width, uint32_t height)
{
    const std::size_t stride = std::size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(to + std::size_t(height - 1 - y) * stride, from + std::size_t(y) * stride,
                    stride);
}

}  // namespace

FilterInstance::FilterInstance(std::shared_ptr<const FrameEffect> effect, uint32_t width,
                               uint32_t height, WithoutGL withoutGL)
    : effect_(std::move(effect)), width_(width), height_(height),
      refused_(effect_->Parameters().size(), false), staging_(std::size_t(width) * height * 4, 0)
{
    if (width == 0 || height == 0)
        throw HostError("frames of " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels cannot be drawn");
    for (const FrameEffect::Parameter& parameter : effect_->Parameters())
        values_.push_back(parameter.defaultValue);
    try {
        auto setUp = [this] { SetUp(); };
        gl_.Run(setUp);
    } catch (const HostError& error) {
        if (withoutGL == WithoutGL::Refuse)
            throw;
        problem_ = error.what();
    }
}

void FilterInstance::SetUp()
{
    std::lock_guard<std::mutex> lock(SetUpMutex());
    try {
        context_ = std::make_unique<GLContext>();
        const GLubyte* extensions = glGetString(GL_EXTENSIONS);
        packInvert_ = extensions &&
                      std::strstr(reinterpret_cast<const char*>(extensions), "GL_MESA_pack_invert");
        input_ = std::make_unique<Texture>(PixelFormat::RGBA8, width_, height_);
        target_ = std::make_unique<RenderTarget>(PixelFormat::RGBA8, width_, height_);
        // The plugin starts its clock in set-up: that is the video's time 0.
        SetVirtualTime(0.0);
        instance_ = std::make_unique<PluginInstance>(effect_->Library(), width_, height_);
        // One frame at time 0 binds every GL entry point the frame path
        // calls while set-up still holds the lock. Every frame is a still,
        // so the first real frame draws as if this one never was.
        std::vector<uint8_t> frame(staging_);
        Draw(0.0, staging_.data(), frame.data());
    } catch (...) {
        // The GL objects go while their context is current.
        instance_.reset();
        target_.reset();
        input_.reset();
        context_.reset();
        throw;
    }
}

void FilterInstance::TearDown()
{
    std::lock_guard<std::mutex> lock(SetUpMutex());
    if (context_)
        context_->MakeCurrent();
    instance_.reset();
    target_.reset();
    input_.reset();
    // Closed rather than destroyed, so that a context EGL will not let go of
    // is reported (by the destructor, in one line) instead of passing unseen.
    if (std::unique_ptr<GLContext> context = std::move(context_))
        context->Close();
}

FilterInstance::~FilterInstance()
{
    std::lock_guard<std::mutex> lock(calls_);
    try {
        auto tearDown = [this] { TearDown(); };
        gl_.Run(tearDown);
    } catch (const std::exception& error) {
        Say(std::string("an instance could not be taken down cleanly: ") + error.what());
    } catch (...) {
        Say("an instance could not be taken down cleanly");
    }
    // What tear-down could not delete in its own context is left to the
    // process: deleting it here would delete names in whatever context the
    // caller has current.
    (void)instance_.release();
    (void)target_.release();
    (void)input_.release();
    (void)context_.release();
}

void FilterInstance::Set(uint32_t index, double value)
{
    if (index >= effect_->Parameters().size())
        return;
    std::lock_guard<std::mutex> lock(calls_);
    if (!std::isfinite(value) || std::fabs(value) > double(FLT_MAX)) {
        if (!refused_[index]) {
            refused_[index] = true;
            char number[32];
            std::snprintf(number, sizeof number, "%g", value);
            Say("the value " + std::string(number) + " for " + effect_->Parameters()[index].name +
                " is not a number the plugin can take; it keeps its last value");
        }
        return;
    }
    const bool isSwitch = effect_->Parameters()[index].ffglType == FF_TYPE_BOOLEAN;
    const float sent = isSwitch ? (value >= 0.5 ? 1.0f : 0.0f) : static_cast<float>(value);
    if (!instance_ || instance_->Set(index, sent))
        values_[index] = sent;
}

bool FilterInstance::Get(uint32_t index, double& value)
{
    if (index >= effect_->Parameters().size())
        return false;
    std::lock_guard<std::mutex> lock(calls_);
    value = instance_ ? instance_->Get(index) : values_[index];
    return true;
}

void FilterInstance::Update(double seconds, const uint32_t* input, uint32_t* output)
{
    const uint8_t* in = reinterpret_cast<const uint8_t*>(input);
    uint8_t* out = reinterpret_cast<uint8_t*>(output);
    std::lock_guard<std::mutex> lock(calls_);
    try {
        if (!instance_)
            throw HostError(problem_);
        auto draw = [&] { Draw(seconds, in, out); };
        gl_.Run(draw);
    } catch (...) {
        if (in != out)
            std::memcpy(out, in, staging_.size());
        throw;
    }
}

void FilterInstance::Draw(double seconds, const uint8_t* input, uint8_t* output)
{
    Flip(input, staging_.data(), width_, height_);
    input_->Upload(staging_);

    // A still at the frame's time: whatever this instance drew before (a
    // seek, another thread's share of an export), the same picture.
    instance_->DrawStill(seconds, *input_, *target_);
    if (packInvert_) {
        glPixelStorei(FRAYLINE_GL_PACK_INVERT_MESA, GL_TRUE);
        target_->ReadRGBA8(output);
        glPixelStorei(FRAYLINE_GL_PACK_INVERT_MESA, GL_FALSE);
    } else {
        target_->ReadRGBA8(staging_);
        Flip(staging_.data(), output, width_, height_);
    }
}

}  // namespace frayline
