#include "host/PluginInstance.h"

#include <cstring>

#include "host/GLCheck.h"
#include "host/HostError.h"

namespace frayline {

PluginInstance::PluginInstance(const PluginLibrary& library, uint32_t width, uint32_t height)
    : library_(library)
{
    const FFGLViewportStruct viewport{0, 0, width, height};
    const MixedValue answer = library_.InstantiateGL(&viewport);
    if (answer == FF_ALLBITS || answer == 0 || static_cast<uint32_t>(answer) == FF_FAIL)
        throw HostError("the plugin refused an instance of " + std::to_string(width) + "x" +
                        std::to_string(height));
    instance_ = answer;
}

PluginInstance::~PluginInstance()
{
    library_.DeinstantiateGL(instance_);
}

bool PluginInstance::Set(uint32_t index, float value)
{
    return library_.SetParameter(instance_, index, value) == FF_SUCCESS;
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

void PluginInstance::Draw(const Texture& input, RenderTarget& target)
{
    target.Bind();
    Draw(input.Record(), target.Handle());
}

void PluginInstance::Draw(const FFGLTextureStruct& input, uint32_t framebuffer)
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

}  // namespace frayline
