// Frame rendering in-process, on the real driver with the controllable
// clock: the drift phases in the picture, a program that did not link, the
// order of a frame's GL calls, the frame path's allocations, and the GL
// objects an instance leaves behind.

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "effect/Skewgrain.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "platform/GL.h"
#include "plugin/plugMain.h"
#include "support/AllocationCounter.h"
#include "support/FakeCounter.h"
#include "support/GLCallCounter.h"
#include "support/GLContextFixture.h"
#include "support/PixelFixture.h"
#include "support/ShaderModel.h"

namespace {

using frayline::PixelFormat;
using frayline::RenderTarget;
using frayline::Texture;
using frayline::gl::GLCallCounter;
namespace model = frayline::model;
namespace pixels = frayline::pixels;

class RenderFrameGL : public frayline::support::GLContextFixture {
protected:
    void SetUp() override
    {
        GLContextFixture::SetUp();
        frayline::fake::frequency = 1000000000;
        frayline::fake::counter = 5000;
    }
    void TearDown() override
    {
        GLContextFixture::TearDown();
        plugMain(FF_DEINITIALISE, 0, 0);
    }

    static uintptr_t Instantiate()
    {
        FFGLViewportStruct viewport{0, 0, 64, 64};
        const MixedValue id =
            plugMain(FF_INSTANTIATEGL, reinterpret_cast<MixedValue>(&viewport), 0);
        EXPECT_NE(id, FF_ALLBITS);
        // Set-up makes its program current only for a moment.
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0) << "right after FF_INSTANTIATEGL";
        return id;
    }
    static void Set(uintptr_t instance, uint32_t index, float value)
    {
        SetParameterStruct record{index, FloatBits(value)};
        EXPECT_EQ(plugMain(FF_SETPARAMETER, reinterpret_cast<MixedValue>(&record), instance),
                  FF_SUCCESS);
    }
};

// A frame ready to draw: an input texture, the record that hands it to the
// plugin, and a target of its own, bound.
struct FrameSetup {
    FrameSetup(Texture texture, PixelFormat format, uint32_t width, uint32_t height)
        : input(std::move(texture)), inputRecord(input.Record()), target(format, width, height)
    {
        target.Bind();
    }
    FrameSetup(const FrameSetup&) = delete;
    FrameSetup& operator=(const FrameSetup&) = delete;

    Texture input;
    FFGLTextureStruct inputRecord;
    FFGLTextureStruct* inputs[1] = {&inputRecord};
    ProcessOpenGLStruct record{1, inputs, 0};
    RenderTarget target;
};

// Every shader or program object among the first `names` names.
std::set<GLuint> LiveShaderObjects(GLuint names)
{
    std::set<GLuint> live;
    for (GLuint name = 1; name <= names; ++name) {
        if (glIsProgram(name) || glIsShader(name))
            live.insert(name);
    }
    return live;
}

TEST_F(RenderFrameGL, DriftPhasesReachThePicture)
{
    const uintptr_t instance = Instantiate();
    Set(instance, 1, 0.5f);  // Y Distortion
    Set(instance, 6, 1.0f);  // X Speed: +2 per second
    Set(instance, 7, 0.0f);  // Y Speed: -2 per second
    const Texture input = pixels::CoordinateTexture(64, 64);

    model::Uniforms expected;
    expected.distortion[1] = 0.5;
    struct Step {
        double seconds;
        double phase;
    };
    pixels::Frame previous;
    for (const Step& step : {Step{0.25, 0.5}, Step{0.375, 1.25}}) {
        SCOPED_TRACE(step.phase);
        frayline::fake::Advance(step.seconds);
        const pixels::Frame frame =
            pixels::RenderThrough(plugMain, instance, input.Record(), 64, 64);
        expected.time[0] = step.phase;
        expected.time[1] = -step.phase;
        EXPECT_TRUE(pixels::MatchesModel(frame, input, pixels::Quad(), expected));
        EXPECT_NE(frame.rgba, previous.rgba);
        previous = frame;
    }
    EXPECT_EQ(plugMain(FF_DEINSTANTIATEGL, 0, instance), FF_SUCCESS);
}

// Set-up finds all nine uniforms, and a frame looks none of them up again.
TEST_F(RenderFrameGL, ALinkedProgramsFramesLookNoUniformUp)
{
    FrameSetup setup(pixels::CoordinateTexture(8, 8), PixelFormat::RGBA32F, 8, 8);

    Skewgrain effect;
    GLCallCounter calls;
    EXPECT_EQ(effect.SetUpGL(nullptr), FF_SUCCESS);
    EXPECT_EQ(effect.shader.linkStatus, 1);
    EXPECT_EQ(calls.Counts().getUniformLocation, 9u);
    for (int frame = 1; frame <= 3; ++frame) {
        calls.Reset();
        EXPECT_EQ(effect.RenderFrame(&setup.record), FF_SUCCESS);
        EXPECT_EQ(calls.Counts().getUniformLocation, 0u);
    }
    for (int32_t location : effect.uniformLocations)
        EXPECT_GE(location, 0);
    effect.TearDownGL();
}

// A program that did not link: every frame advances the clock and the drift
// phases, answers FF_FAIL and makes no GL call, like a frame without input.
// The host's target, program and error state stay as they were.
TEST_F(RenderFrameGL, AProgramThatDidNotLinkDrawsNothingAndMakesNoGLCall)
{
    FrameSetup setup(pixels::CoordinateTexture(8, 8), PixelFormat::RGBA32F, 8, 8);

    Skewgrain effect;
    effect.SetFloatValue(6, 1.0f);  // X Speed: +2 per second
    effect.SetFloatValue(7, 0.0f);  // Y Speed: -2 per second
    // A program object made beforehand: CompileAndLink then makes no shader
    // and links nothing, the state a failed compile leaves.
    effect.shader.programHandle = glCreateProgram();
    EXPECT_EQ(effect.SetUpGL(nullptr), FF_SUCCESS);
    EXPECT_EQ(effect.shader.linkStatus, 0);
    // Set-up leaves no error behind: the unlinked program is neither made
    // current nor asked for locations.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The host's own state: a sentinel colour in its setup.target.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<float> before = setup.target.ReadRGBA32F();

    GLCallCounter calls;
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        frayline::fake::Advance(0.25);
        EXPECT_EQ(effect.RenderFrame(&setup.record), FF_FAIL);
        EXPECT_EQ(calls.Calls(), std::vector<std::string>());
        EXPECT_EQ(effect.currentTime, 0.25 * frame);
        EXPECT_EQ(effect.timeX, 0.5f * frame);
        EXPECT_EQ(effect.timeY, -0.5f * frame);
    }
    for (int32_t location : effect.uniformLocations)
        EXPECT_EQ(location, -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(setup.target.ReadRGBA32F(), before);
    effect.TearDownGL();
}

// The calls of one frame, in order: the program, the nine uniform uploads in
// the order of the uniform table, the input on unit 0, the quad's four
// vertices clockwise from the bottom left, each after its texture
// coordinate, and the unbinding.
TEST_F(RenderFrameGL, AFrameMakesItsGLCallsInTheDocumentedOrder)
{
    // 640 x 480 used in a 1024 x 512 allocation: maxS 0.625, maxT 0.9375.
    FrameSetup setup(pixels::CoordinateTexture(640, 480, 1024, 512), PixelFormat::RGBA8, 16, 16);

    Skewgrain effect;
    // A value of its own for every uniform, so that no two uploads look alike.
    const float values[11] = {0.125f, 0.375f, 0.625f, 0.875f, 0.3125f, 0.4375f,
                              1.0f,   0.0f,   1.0f,   2.5f,   3.0f};
    for (uint32_t i = 0; i < 11; ++i)
        effect.SetFloatValue(i, values[i]);
    ASSERT_EQ(effect.SetUpGL(nullptr), FF_SUCCESS);
    const GLuint program = effect.shader.programHandle;
    const int32_t* at = effect.uniformLocations;

    using frayline::gl::Call;
    GLCallCounter calls;
    frayline::fake::Advance(0.25);
    ASSERT_EQ(effect.RenderFrame(&setup.record), FF_SUCCESS);
    std::vector<std::string> expected = {
        Call("glUseProgram", program),
        Call("glUniform1i", at[0], 0),               // inputTexture
        Call("glUniform2f", at[1], 0.125f, 0.375f),  // distortion
        Call("glUniform2f", at[2], 0.625f, 0.875f),  // strength
        Call("glUniform1f", at[3], 0.3125f),         // frequence
        Call("glUniform1f", at[4], 0.4375f),         // nStr
        Call("glUniform2f", at[5], 0.5f, -0.5f),     // time
        Call("glUniform1i", at[6], 1),               // mode
        Call("glUniform1i", at[7], 2),               // swap
        Call("glUniform1i", at[8], 3),               // processCol
        Call("glActiveTexture", GL_TEXTURE0),
        Call("glBindTexture", GL_TEXTURE_2D, setup.input.Handle()),
        Call("glBegin", GL_QUADS),
        Call("glMultiTexCoord2f", GL_TEXTURE0, 0.0f, 0.0f),
        Call("glVertex2f", -1.0f, -1.0f),
        Call("glMultiTexCoord2f", GL_TEXTURE0, 0.0f, 0.9375f),
        Call("glVertex2f", -1.0f, 1.0f),
        Call("glMultiTexCoord2f", GL_TEXTURE0, 0.625f, 0.9375f),
        Call("glVertex2f", 1.0f, 1.0f),
        Call("glMultiTexCoord2f", GL_TEXTURE0, 0.625f, 0.0f),
        Call("glVertex2f", 1.0f, -1.0f),
        Call("glEnd"),
        Call("glBindTexture", GL_TEXTURE_2D, 0),
        Call("glUseProgram", 0),
    };
    if (!GLCallCounter::SeesSystemEntryPoints()) {
        // Without --wrap the four calls into the system's GL library pass
        // unseen.
        std::vector<std::string> seen;
        for (const std::string& call : expected) {
            const std::string name = call.substr(0, call.find('('));
            if (name != "glBindTexture" && name != "glBegin" && name != "glEnd" &&
                name != "glVertex2f")
                seen.push_back(call);
        }
        expected = seen;
    }
    EXPECT_EQ(calls.Calls(), expected);
    effect.TearDownGL();
}

// The frame path, dispatch included, allocates nothing: see
// support/AllocationCounter.h for what is counted and how.
// The three switches reach their int uniforms truncated toward zero. Values
// an int cannot hold saturate and NaN gives 0, where a plain conversion would
// be undefined.
TEST_F(RenderFrameGL, SwitchValuesReachTheirUniformsTruncated)
{
    FrameSetup setup(pixels::CoordinateTexture(4, 4), PixelFormat::RGBA8, 4, 4);

    Skewgrain effect;
    effect.SetUpGL(nullptr);
    struct Case {
        float value;
        GLint uploaded;
    };
    const Case cases[] = {
        {0.99f, 0},
        {1.0f, 1},
        {2.5f, 2},
        {-1.5f, -1},
        {1e10f, 2147483647},
        {-1e10f, -2147483647 - 1},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        effect.randomMode = c.value;
        effect.swapXAndY = c.value;
        effect.colorInfluence = c.value;
        ASSERT_EQ(effect.RenderFrame(&setup.record), FF_SUCCESS);
        for (const char* name : {"mode", "swap", "processCol"}) {
            GLint uploaded = -7;
            glGetUniformiv(effect.shader.programHandle,
                           glGetUniformLocation(effect.shader.programHandle, name), &uploaded);
            EXPECT_EQ(uploaded, c.uploaded) << name;
        }
    }
    effect.TearDownGL();
}

TEST_F(RenderFrameGL, NoHeapAllocationOnTheFramePath)
{
    // The probe sees an allocation made in this executable.
    frayline::allocations::Start();
    int* volatile object = new int(1);
    delete object;
    void* volatile block = std::malloc(16);
    std::free(block);
    const frayline::allocations::Counts probe = frayline::allocations::Stop();
    EXPECT_EQ(probe.operatorNew, 1u);
    EXPECT_EQ(probe.malloc, frayline::allocations::CountsMalloc() ? 1u : 0u);

    const uintptr_t instance = Instantiate();
    Set(instance, 1, 0.5f);
    Set(instance, 8, 1.0f);
    Set(instance, 10, 1.0f);
    Set(instance, 6, 1.0f);
    FrameSetup setup(pixels::CoordinateTexture(16, 16), PixelFormat::RGBA8, 16, 16);
    // The driver builds its shader variants at the first draws: let it.
    for (int frame = 0; frame < 10; ++frame)
        plugMain(FF_PROCESSOPENGL, reinterpret_cast<MixedValue>(&setup.record), instance);
    glFinish();

    frayline::allocations::Start();
    uint32_t failures = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        frayline::fake::Advance(0.016);
        if (plugMain(FF_PROCESSOPENGL, reinterpret_cast<MixedValue>(&setup.record), instance) !=
            FF_SUCCESS)
            ++failures;
    }
    glFinish();
    const frayline::allocations::Counts counts = frayline::allocations::Stop();
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(counts.operatorNew, 0u);
    EXPECT_EQ(counts.malloc, 0u);
    EXPECT_EQ(plugMain(FF_DEINSTANTIATEGL, 0, instance), FF_SUCCESS);
}

TEST_F(RenderFrameGL, DeinstantiateLeavesNoGLObjectBehind)
{
    constexpr GLuint scanned = 4096;
    const std::set<GLuint> before = LiveShaderObjects(scanned);
    const Texture input = pixels::CoordinateTexture(8, 8);
    GLuint highest = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        const uintptr_t instance = Instantiate();
        MixedValue answer = FF_FAIL;
        pixels::RenderThrough(plugMain, instance, input.Record(), 8, 8, &answer);
        ASSERT_EQ(answer, FF_SUCCESS);
        const auto* effect =
            static_cast<const Skewgrain*>(reinterpret_cast<CFreeFrameGLPlugin*>(instance));
        const GLuint program = effect->shader.programHandle;
        const GLuint vertex = effect->shader.vertexShaderHandle;
        const GLuint fragment = effect->shader.fragmentShaderHandle;
        ASSERT_TRUE(glIsProgram(program));
        ASSERT_TRUE(glIsShader(vertex));
        ASSERT_TRUE(glIsShader(fragment));
        highest = std::max({highest, program, vertex, fragment});

        ASSERT_EQ(plugMain(FF_DEINSTANTIATEGL, 0, instance), FF_SUCCESS);
        ASSERT_FALSE(glIsProgram(program));
        ASSERT_FALSE(glIsShader(vertex));
        ASSERT_FALSE(glIsShader(fragment));
    }
    ASSERT_LT(highest, scanned);
    EXPECT_EQ(LiveShaderObjects(scanned), before);
}

}  // namespace
