#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/GLContext.h"
#include "host/PluginLibrary.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "platform/GL.h"

namespace frayline::bench {

// What every benchmark shares: one headless context and the built plugin,
// loaded as a host loads it. Made on first use, torn down at exit with the
// prototype released before the library unloads.
class Environment {
public:
    static Environment& Get();

    GLContext context;
    PluginLibrary plugin;

    // A new instance bound to the context, or FF_ALLBITS.
    uintptr_t Instantiate(uint32_t width, uint32_t height);

private:
    Environment();
    ~Environment();
};

// An input texture filled with noise and a render target of the same size,
// bound and ready to draw into.
struct Scene {
    Scene(uint32_t width, uint32_t height);

    GLContext& context;  // first: the GL objects below need it current
    Texture input;
    RenderTarget target;
    FFGLTextureStruct inputRecord;
    FFGLTextureStruct* inputs[1];
    ProcessOpenGLStruct frame;
};

// One textured quad over the viewport, texture coordinates 0 to 1, as the
// plugin draws it.
void Quad();

// The effect's program compiled and linked by the host itself, its uniforms
// set once: what a plugin frame costs without the plugin. `values` are the
// eleven parameters in the plugin's order, `time` the drift phases.
class BareProgram {
public:
    using Values = std::array<float, 11>;

    // The plugin's defaults, as FF_GETPARAMETERDEFAULT gives them.
    static Values Defaults();

    BareProgram(const Values& values, float timeX, float timeY);
    ~BareProgram();

    BareProgram(const BareProgram&) = delete;
    BareProgram& operator=(const BareProgram&) = delete;

    bool Linked() const { return linked_ != 0; }

    // One quad of `texture` through the program into the bound target;
    // leaves no program current and nothing bound.
    void Draw(GLuint texture) const;

private:
    GLuint vertex_ = 0;
    GLuint fragment_ = 0;
    GLuint program_ = 0;
    GLint linked_ = 0;
};

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to);

// The median of a sample (0 for none): the figure the benchmarks report, as
// the machine's load makes single frames stray.
double Median(std::vector<double> values);

}  // namespace frayline::bench
