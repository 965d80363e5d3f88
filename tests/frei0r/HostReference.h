#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace frayline {

class GLContext;
class PluginLibrary;
class RenderTarget;
class Texture;

// The plugin driven through host/ directly, the way the frei0r module is
// meant to draw: each frame by a new instance, set up with its clock at 0,
// given the parameters and drawn once at the frame's time; frames top row
// first. What the module's frames are compared with.
class HostReference {
public:
    HostReference(const std::string& pluginPath, uint32_t width, uint32_t height,
                  const std::vector<std::pair<uint32_t, float>>& settings);
    ~HostReference();

    // A parameter's value for the frames drawn from now on.
    void Set(uint32_t index, float value);

    // One frame of width * height RGBA pixels, top row first.
    std::vector<uint8_t> Draw(double seconds, const std::vector<uint8_t>& input);

private:
    uint32_t width_;
    uint32_t height_;
    std::unique_ptr<GLContext> context_;
    std::unique_ptr<PluginLibrary> library_;
    std::unique_ptr<Texture> texture_;
    std::unique_ptr<RenderTarget> target_;
    std::vector<std::pair<uint32_t, float>> settings_;
};

// A frame of RGBA pixels, top row first, the other way up.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& frame, uint32_t width, uint32_t height);

}  // namespace frayline
