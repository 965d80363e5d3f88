#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frei0r/FrameEffect.h"
#include "frei0r/GLThread.h"
#include "host/GLContext.h"
#include "host/PluginInstance.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"

namespace frayline {

// One frei0r instance: an instance of the plugin on a headless GL context of
// its own, for frames of one size. All its GL work runs on a thread of its
// own (GLThread), where its context stays current: the calling thread's GL
// is never touched. Calls on one instance from several threads at once take
// turns; different instances draw side by side.
//
// The plugin's clock is the host's: it reads 0 at set-up, and each update
// is drawn as a still at the time the caller gives (PluginInstance::
// DrawStill), so a frame is a function of its time and the values set, in
// whatever order and on whichever instance a client draws it.
//
// The instance shares the loaded plugin with the module and the other
// instances, and keeps it loaded for as long as it lives.
class FilterInstance {
public:
    // What to do when there is no GL to draw with.
    enum class WithoutGL {
        Refuse,   // throw HostError
        Describe  // keep the parameters' values only; every update throws
    };

    // Throws HostError with one line (no GL, or the plugin refuses).
    FilterInstance(std::shared_ptr<const FrameEffect> effect, uint32_t width, uint32_t height,
                   WithoutGL withoutGL = WithoutGL::Refuse);
    // Throws nothing: a failure is one line on standard error.
    ~FilterInstance();

    FilterInstance(const FilterInstance&) = delete;
    FilterInstance& operator=(const FilterInstance&) = delete;

    // Values pass to the plugin as frei0r sends them; a switch is on from
    // 0.5 up, as frei0r defines its bools, and reaches the plugin as 0 or 1.
    // A value that is not finite or beyond a float never reaches it: the
    // last good value stays, and one line says so (once per parameter).
    void Set(uint32_t index, double value);
    // False, and `value` untouched, for an index the plugin does not have.
    bool Get(uint32_t index, double& value);

    uint32_t Width() const { return width_; }

    // Draws `input` (width * height RGBA pixels, top row first, as frei0r
    // has them) at `seconds` into `output`. Throws HostError when the plugin
    // fails; `output` is then the input, unchanged.
    void Update(double seconds, const uint32_t* input, uint32_t* output);

private:
    void SetUp();
    void TearDown();
    void Draw(double seconds, const uint8_t* input, uint8_t* output);

    // Declared first, so it goes last: the plugin outlives its instance.
    std::shared_ptr<const FrameEffect> effect_;
    uint32_t width_;
    uint32_t height_;
    // Held by every call: one at a time per instance.
    std::mutex calls_;
    std::vector<bool> refused_;  // per parameter: a bad value was reported
    std::vector<float> values_;  // what the plugin holds, as far as it was sent
    std::string problem_;
    // Made, used and destroyed on gl_ only.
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
    // Declared last, so it is joined before anything it works on goes.
    GLThread gl_;
};

}  // namespace frayline
