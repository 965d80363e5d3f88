#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/DriftModel.h"
#include "host/PluginLibrary.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"

namespace frayline {

// One instance of a plugin, made by FF_INSTANTIATEGL in the current GL
// context and deleted by FF_DEINSTANTIATEGL, which needs the same context
// current: destroy it while that context is current.
class PluginInstance {
public:
    // Throws HostError when the plugin refuses the instance. On the virtual
    // clock, the calling thread's virtual time now is the instance's set-up
    // time.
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

    // Draws `input` as a still at `seconds` after set-up: exactly what a new
    // instance with this one's parameter values, set up at the same virtual
    // time, draws as its first frame at `seconds`, whatever this instance
    // drew before. So a frame is a function of its time and its values, and
    // any order of frames (a seek, a share of a parallel export) draws the
    // same pictures. Needs the virtual clock, and sets the calling thread's
    // virtual time. Throws HostError as Draw does, and for a time the
    // virtual clock cannot hold.
    //
    // The instance is first brought back to its state right after set-up
    // through frames without input (DriftModel), at the cost of a few calls;
    // where no exact way is known, a new instance replaces it.
    void DrawStill(double seconds, const Texture& input, RenderTarget& target);

    // The same for textures and framebuffers that are not the host's own (an
    // application's, reached through a shared context): `input` describes
    // the texture; `framebuffer`, of width x height, is bound as
    // RenderTarget::Bind binds a target, and left bound.
    void DrawStill(double seconds, const FFGLTextureStruct& input, uint32_t framebuffer,
                   uint32_t width, uint32_t height);

private:
    void Instantiate();
    void DrawFrame(const FFGLTextureStruct& input, uint32_t framebuffer);
    void FindSpeeds();
    void Replay(const DriftModel::Plan& plan);
    void Renew();
    int64_t BringBack(double seconds);
    void DrawStillFrame(int64_t ticks, const FFGLTextureStruct& input, uint32_t framebuffer);

    const PluginLibrary& library_;
    uint32_t width_;
    uint32_t height_;
    uintptr_t instance_ = 0;
    int64_t startTicks_;
    DriftModel drift_;
    // The indices of X Speed and Y Speed, the parameters the drift model
    // follows; -1 for a plugin without them, whose stills each take a new
    // instance once it has drawn.
    bool speedsFound_ = false;
    int64_t speedX_ = -1;
    int64_t speedY_ = -1;
    // Every value set, the last for each parameter: what a new instance in
    // this one's place is given.
    std::vector<std::pair<uint32_t, float>> given_;
};

}  // namespace frayline
