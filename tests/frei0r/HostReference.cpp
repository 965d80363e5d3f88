/*
 * Draws reference frames by driving a plugin library directly. The constructor makes a GL context,
 * loads the plugin on the virtual clock, initialises it and allocates an RGBA8 input texture and
 * render target of the frame size. Each Draw flips the input upside down before uploading it,
 * makes a fresh GL instance at virtual time 0, applies every stored setting in order, and draws
 * once at the frame's time. It then destroys the instance and flips the result back. Set only
 * appends, so a later value for an index overrides an earlier one when they are applied.
 */
#include "HostReference.h"

#include <cstring>

#include "host/GLContext.h"
#include "host/HostError.h"
#include "host/PluginLibrary.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"

#include "host/VirtualClock.h"

namespace frayline {

std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& frame, uint32_t width, uint32_t height)
{
    // Four bytes per pixel: a width of 3 gives a stride of 12, so in a two-row frame row 0 is
    // copied to offset 12.
    const std::size_t stride = std::size_t(width) * 4;
    std::vector<uint8_t> flipped(frame.size());
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&flipped[(height - 1 - y) * stride], &frame[y * stride], stride);
    return flipped;
}

HostReference::HostReference(const std::string& pluginPath, uint32_t width, uint32_t height,
                             const std::vector<std::pair<uint32_t, float>>& settings)
    : width_(width), height_(height)
{
    context_ = std::make_unique<GLContext>();
    library_ = std::make_unique<PluginLibrary>(pluginPath, PluginClock::Virtual);
    if (library_->Initialise() != FF_SUCCESS)
        throw HostError("the plugin failed to initialise");
    texture_ = std::make_unique<Texture>(PixelFormat::RGBA8, width, height);
    target_ = std::make_unique<RenderTarget>(PixelFormat::RGBA8, width, height);
    settings_ = settings;
}

HostReference::~HostReference()
{
    // The context is made current first, so the target and texture are released in it, and the
    // plugin is deinitialised only after both.
    context_->MakeCurrent();
    target_.reset();
    texture_.reset();
    library_->Deinitialise();
}

void HostReference::Set(uint32_t index, float value)
{
    settings_.emplace_back(index, value);
}

std::vector<uint8_t> HostReference::Draw(double seconds, const std::vector<uint8_t>& input)
{
    context_->MakeCurrent();
    texture_->Upload(FlipRows(input, width_, height_));
    target_->Bind();
    FFGLTextureStruct record = texture_->Record();
    FFGLTextureStruct* inputs[1] = {&record};
    ProcessOpenGLStruct frame{1, inputs, target_->Handle()};
    // The instance is created with the clock at 0; the frame's own time is set only just before
    // drawing.
    SetVirtualTime(0.0);
    const FFGLViewportStruct viewport{0, 0, width_, height_};
    const MixedValue instance = library_->InstantiateGL(&viewport);
    // Both all bits set and zero count as a refused instance.
    if (instance == FF_ALLBITS || instance == 0)
        throw HostError("the plugin refused an instance");
    for (const auto& [index, value] : settings_)
        library_->SetParameter(instance, index, value);
    SetVirtualTime(seconds);
    const uint32_t answer = library_->ProcessOpenGL(instance, &frame);
    // The instance is destroyed before the answer is checked, so a failed draw still releases it.
    library_->DeinstantiateGL(instance);
    if (answer != FF_SUCCESS)
        throw HostError("the plugin failed to draw a frame");
    return FlipRows(target_->ReadRGBA8(), width_, height_);
}

}  // namespace frayline
