#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/GLContext.h"
#include "host/PluginInstance.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "obs/ObsEffect.h"

struct obs_source;
struct gs_texture;
struct gs_texture_render;
struct gs_stage_surface;

namespace frayline {

// What one Frayline filter draws with: an instance of the plugin in a
// compatibility context of the filter's own (OBS draws in a core context,
// where the plugin's immediate mode fails), the texture OBS renders the
// filter's input into, and the texture OBS shows as its output.
//
// Shared: the context shares objects with OBS's, so the plugin draws from
// OBS's input texture straight into a framebuffer on OBS's output texture;
// fences order the two contexts' work, and nothing passes through the CPU.
// ReadBack: where the driver will not share (OBS on GLX, another display),
// the context is a headless one of its own, and each frame is read back from
// OBS, uploaded, drawn, read back and uploaded to OBS.
//
// OBS keeps the top row first and FFGL hosts the bottom row: the input is
// rendered the other way up and the output shown the other way up, so the
// plugin sees the picture as any FFGL host gives it. OBS's RGBA textures are
// sRGB: the plugin reads and writes their bytes as they are, undecoded, as
// it would plain RGBA8 textures.
//
// Every call needs OBS's graphics context current on the calling thread (the
// filter's video_render, or inside obs_enter_graphics); the filter's context
// is current only within a call, and OBS's context and state are as they
// were after it.
class FilterRenderer {
public:
    enum class Path { Shared, ReadBack };

    // Takes the shared path when `preferred` is Shared and the driver
    // allows it, else the read-back path. Throws HostError with one line
    // when neither context can be made.
    FilterRenderer(const ObsEffect& effect, Path preferred);
    ~FilterRenderer();

    FilterRenderer(const FilterRenderer&) = delete;
    FilterRenderer& operator=(const FilterRenderer&) = delete;

    Path Which() const { return path_; }
    // Why sharing was not taken; "" when it was, or was not asked for.
    const std::string& Refusal() const { return refusal_; }

    // Has OBS render the input of `filter` (what comes before it) at cx x cy,
    // and the plugin draw it at `seconds` after the filter's first frame
    // with the given parameter values (one per parameter, switches 0 or 1).
    // Each frame is the plugin's still at `seconds` (PluginInstance::DrawStill).
    // A new size sets the plugin up afresh, its clock at 0 as at the first
    // frame. Throws HostError when a step fails.
    void Render(obs_source* filter, uint32_t cx, uint32_t cy, double seconds,
                const std::vector<float>& values);

    // Draws the last frame Render made into OBS's current render target.
    void Show();

private:
    void Resize(uint32_t cx, uint32_t cy);
    void RenderInput(obs_source* filter);
    void Apply(const std::vector<float>& values);
    void DrawShared(double seconds, const std::vector<float>& values);
    void DrawReadBack(double seconds, const std::vector<float>& values);
    void ReleaseOwn();

    const ObsEffect& effect_;
    Path path_;
    std::string refusal_;
    std::unique_ptr<GLContext> context_;
    uint32_t cx_ = 0;
    uint32_t cy_ = 0;
    bool textureDecodeControl_ = false;

    // OBS's objects, made and destroyed in OBS's context.
    gs_texture_render* input_ = nullptr;
    gs_texture* output_ = nullptr;
    gs_stage_surface* stage_ = nullptr;  // read-back only

    // The filter's own, in its context.
    std::unique_ptr<PluginInstance> instance_;
    std::vector<float> applied_;
    uint32_t framebuffer_ = 0;             // shared: on OBS's output texture
    std::unique_ptr<Texture> upload_;      // read-back: the input, uploaded
    std::unique_ptr<RenderTarget> drawn_;  // read-back: what the plugin drew
    std::vector<uint8_t> pixels_;          // read-back: one frame, bottom row first
};

}  // namespace frayline
