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
    SetVirtualTime(0.0);
    const FFGLViewportStruct viewport{0, 0, width, height};
    const MixedValue answer = library_->InstantiateGL(&viewport);
    if (answer == FF_ALLBITS || answer == 0)
        throw HostError("the plugin refused an instance");
    instance_ = answer;
    for (const auto& [index, value] : settings)
        library_->SetParameter(instance_, index, value);
}

HostReference::~HostReference()
{
    context_->MakeCurrent();
    library_->DeinstantiateGL(instance_);
    target_.reset();
    texture_.reset();
    library_->Deinitialise();
}

std::vector<uint8_t> HostReference::Draw(double seconds, const std::vector<uint8_t>& input)
{
    context_->MakeCurrent();
    texture_->Upload(FlipRows(input, width_, height_));
    target_->Bind();
    FFGLTextureStruct record = texture_->Record();
    FFGLTextureStruct* inputs[1] = {&record};
    ProcessOpenGLStruct frame{1, inputs, target_->Handle()};
    SetVirtualTime(seconds);
    if (library_->ProcessOpenGL(instance_, &frame) != FF_SUCCESS)
        throw HostError("the plugin failed to draw a frame");
    return FlipRows(target_->ReadRGBA8(), width_, height_);
}

}  // namespace frayline
