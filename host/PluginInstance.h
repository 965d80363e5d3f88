#pragma once

#include <cstdint>
#include <string>

#include "host/PluginLibrary.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"

namespace frayline {

// One instance of a plugin, made by FF_INSTANTIATEGL in the current GL
// context and deleted by FF_DEINSTANTIATEGL, which needs the same context
// current: destroy it while that context is current.
class PluginInstance {
public:
    // Throws HostError when the plugin refuses the instance.
    PluginInstance(const PluginLibrary& library, uint32_t width, uint32_t height);
    ~PluginInstance();

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // FF_SETPARAMETER: false when the plugin refuses the value.
    bool Set(uint32_t index, float value);

    // The value the plugin holds for a parameter (FF_GETPARAMETER).
    float Get(uint32_t index) const;

    // The plugin's text for a parameter's current value ("" for none).
    std::string DisplayText(uint32_t index) const;

    // Has the plugin draw `input` into `target`, as a host does it: the
    // target's framebuffer bound. Throws HostError when the plugin fails or
    // leaves a GL error.
    void Draw(const Texture& input, RenderTarget& target);

    // The same for textures and framebuffers that are not the host's own
    // (an application's, reached through a shared context): `input` describes
    // the texture, and `framebuffer` is bound by the caller, with the
    // viewport and matrices as RenderTarget::Bind leaves them.
    void Draw(const FFGLTextureStruct& input, uint32_t framebuffer);

private:
    const PluginLibrary& library_;
    uintptr_t instance_ = 0;
};

}  // namespace frayline
