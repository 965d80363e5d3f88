#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frei0r/FrameEffect.h"
#include "host/GLContext.h"
#include "host/PluginInstance.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"

namespace frayline {

// One frei0r instance: an instance of the plugin on a headless GL context of
// its own, for frames of one size. The context is current only while the
// instance works (set-up, each update, tear-down) and the thread's previous
// context is current again after, so instances may be driven from any
// thread, one thread at a time each, and several at once.
//
// The plugin's clock is the host's: it reads 0 at set-up, and each update
// is drawn as a still at the time the caller gives (PluginInstance::
// DrawStill), so a frame is a function of its time and the values set, in
// whatever order and on whichever instance a client draws it.
class FilterInstance {
public:
    // Throws HostError with one line (no GL, or the plugin refuses).
    FilterInstance(const FrameEffect& effect, uint32_t width, uint32_t height);
    ~FilterInstance();

    FilterInstance(const FilterInstance&) = delete;
    FilterInstance& operator=(const FilterInstance&) = delete;

    // Values pass to the plugin as frei0r sends them; a switch is on from
    // 0.5 up, as frei0r defines its bools, and reaches the plugin as 0 or 1.
    void Set(uint32_t index, double value);
    double Get(uint32_t index) const;

    uint32_t Width() const { return width_; }

    // Draws `input` (width * height RGBA pixels, top row first, as frei0r
    // has them) at `seconds` into `output`. Throws HostError when the plugin
    // fails; `output` is then the input, unchanged.
    void Update(double seconds, const uint32_t* input, uint32_t* output);

private:
    void Draw(double seconds, const uint8_t* input, uint8_t* output);

    const FrameEffect& effect_;
    uint32_t width_;
    uint32_t height_;
    std::unique_ptr<GLContext> context_;
    std::unique_ptr<Texture> input_;
    std::unique_ptr<RenderTarget> target_;
    std::unique_ptr<PluginInstance> instance_;
    // GL_MESA_pack_invert: the read-back turns the rows over itself,
    // straight into the client's buffer.
    bool packInvert_ = false;
    // GL's rows run bottom to top and frei0r's top to bottom: frames pass
    // through here, flipped.
    std::vector<uint8_t> staging_;
};

}  // namespace frayline
