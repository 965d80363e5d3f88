// The shader wrapper and the effect's two shader texts against the real
// driver, in-process: what CompileAndLink builds and prints, the calls the
// other operations make or do not make, and the fragment text's arithmetic
// checked pixel by pixel against the CPU model.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effect/ShaderCode.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "platform/GL.h"
#include "shader/FFGLShader.h"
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

const char* const goodVertex = "void main() { gl_Position = ftransform(); }";
const char* const goodFragment = "void main() { gl_FragColor = vec4(1.0); }";
const char* const brokenVertex = "void main() { gl_Position = undeclaredInVertex; }";
const char* const brokenFragment = "void main() { gl_FragColor = undeclaredInFragment; }";

// Each test gets one wrapper, and tear-down releases it before the base fixture's tear-down, so
// its delete calls run while the fixture's context is still in place.
class ShaderGL : public frayline::support::GLContextFixture {
protected:
    void TearDown() override
    {
        shader.Release();
        GLContextFixture::TearDown();
    }

    FFGLShader shader;
};

// The info log as the wrapper reads it: at most 1023 bytes with the NUL.
std::string Log1023(GLuint shader)
{
    // The buffer holds 1024 bytes, but only 1023 are offered to GL, which leaves 1022 characters
    // and the terminating NUL. The returned length excludes the NUL, so the string carries no
    // trailing zero.
    char log[1024] = {};
    GLsizei length = 0;
    glGetShaderInfoLog(shader, 1023, &length, log);
    return std::string(log, static_cast<size_t>(length));
}

std::string FullLog(GLuint shader)
{
    GLint size = 0;
    // GL_INFO_LOG_LENGTH counts the terminating NUL, so the string is sized one past the text. The
    // resize to the returned length then drops that NUL. An empty log gives size 0 and an empty
    // string.
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &size);
    std::string log(static_cast<size_t>(size), '\0');
    GLsizei length = 0;
    glGetShaderInfoLog(shader, size, &length, log.data());
    log.resize(static_cast<size_t>(length));
    return log;
}

std::set<GLuint> Attached(GLuint program)
{
    // Four slots exceed the two shaders the wrapper can attach. The set makes the comparison
    // ignore the order GL lists them in.
    GLuint names[4] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 4, &count, names);
    return std::set<GLuint>(names, names + count);
}

GLint LinkStatusOf(GLuint program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status;
}

std::string Captured()
{
    // Output printed through C stdio may still sit in its buffer, so it is flushed before the
    // capture begun by CaptureStdout is ended and read.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// ---- The wrapper ----

TEST_F(ShaderGL, CompileAndLinkOutcomes)
{
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        bool vertexFails;
        bool fragmentFails;
        bool vertexAttached;
        bool fragmentAttached;
        bool links;
    };
    // Read across, "fragment fails" expects the vertex shader alone attached and one link. "Both
    // fail", "both empty" and "both null" attach nothing and link nothing. An empty source neither
    // prints an error nor gets attached.
    const Case cases[] = {
        {"both compile", goodVertex, goodFragment, false, false, true, true, true},
        {"fragment fails", goodVertex, brokenFragment, false, true, true, false, true},
        {"vertex fails", brokenVertex, goodFragment, true, false, false, true, true},
        {"both fail", brokenVertex, brokenFragment, true, true, false, false, false},
        {"empty vertex", "", goodFragment, false, false, false, true, true},
        {"empty fragment", goodVertex, "", false, false, true, false, true},
        {"both empty", "", "", false, false, false, false, false},
        {"both null", nullptr, nullptr, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFGLShader wrapper;
        // A counter per case, so the link count below covers this case's CompileAndLink only.
        GLCallCounter calls;
        testing::internal::CaptureStdout();
        const int32_t result = wrapper.CompileAndLink(c.vertex, c.fragment);
        const std::string printed = Captured();

        // The three objects exist in every case, even with null or empty sources or failed
        // compiles.
        ASSERT_NE(wrapper.programHandle, 0u);
        ASSERT_NE(wrapper.vertexShaderHandle, 0u);
        ASSERT_NE(wrapper.fragmentShaderHandle, 0u);
        // The fragment line comes first; each is the log, a blank, a newline.
        std::string expected;
        if (c.fragmentFails) {
            const std::string log = Log1023(wrapper.fragmentShaderHandle);
            // The log naming the undeclared identifier shows the failure came from this case's
            // broken text and not from elsewhere.
            EXPECT_NE(log.find("undeclaredInFragment"), std::string::npos) << log;
            expected += "Fragment Shader error: " + log + " \n";
        }
        if (c.vertexFails) {
            const std::string log = Log1023(wrapper.vertexShaderHandle);
            EXPECT_NE(log.find("undeclaredInVertex"), std::string::npos) << log;
            expected += "Vertex Shader error: " + log + " \n";
        }
        EXPECT_EQ(printed, expected);

        std::set<GLuint> attached;
        if (c.vertexAttached)
            attached.insert(wrapper.vertexShaderHandle);
        if (c.fragmentAttached)
            attached.insert(wrapper.fragmentShaderHandle);
        EXPECT_EQ(Attached(wrapper.programHandle), attached);

        EXPECT_EQ(calls.Counts().linkProgram, c.links ? 1u : 0u);
        // Without a link call the expected result is 0 rather than a driver query. For example,
        // "both null" expects result 0 and linkStatus 0.
        const GLint status = c.links ? LinkStatusOf(wrapper.programHandle) : 0;
        EXPECT_EQ(result, status);
        EXPECT_EQ(wrapper.linkStatus, status);
        // Released per case, so each wrapper's objects are gone before the next case's counter
        // starts.
        wrapper.Release();
    }
}

TEST_F(ShaderGL, LongLogIsPrintedCutToWhatGLGivesFor1023Bytes)
{
    // Every statement is an error of its own, so the log outgrows the buffer.
    std::string source = "void main() {";
    // One hundred statements, each assigning to a different undeclared name, give one error
    // apiece. That pushes the log past 1023 bytes, which the next assertion checks.
    for (int i = 0; i < 100; ++i)
        source += " undeclared" + std::to_string(i) + " = 1.0;";
    source += " }";

    testing::internal::CaptureStdout();
    shader.CompileAndLink(goodVertex, source.c_str());
    const std::string printed = Captured();

    const std::string full = FullLog(shader.fragmentShaderHandle);
    ASSERT_GT(full.size(), 1023u);
    const std::string cut = Log1023(shader.fragmentShaderHandle);
    // The printed log is the full log cut to 1022 characters, the 1023-byte buffer less its NUL.
    EXPECT_EQ(cut, full.substr(0, 1022));
    EXPECT_EQ(printed, "Fragment Shader error: " + cut + " \n");
}

TEST_F(ShaderGL, BindWithoutProgramAnswersZeroAndCallsNothing)
{
    GLCallCounter calls;
    // With programHandle 0, Bind answers 0 and makes no glUseProgram call. Unbind still makes
    // exactly one call and answers 1.
    EXPECT_EQ(shader.Bind(), 0u);
    EXPECT_EQ(calls.Counts().useProgram, 0u);
    EXPECT_EQ(shader.Unbind(), 1u);  // also without a program
    EXPECT_EQ(calls.Counts().useProgram, 1u);
}

TEST_F(ShaderGL, ReleaseDeletesEverythingAndASecondReleaseCallsNothing)
{
    ASSERT_EQ(shader.CompileAndLink(goodVertex, goodFragment), 1);
    const GLuint program = shader.programHandle;
    const GLuint vertex = shader.vertexShaderHandle;
    const GLuint fragment = shader.fragmentShaderHandle;

    // Fragment shader, vertex shader, program, in this order, and nothing
    // else (no detaching).
    GLCallCounter calls;
    // Only three calls are expected, with no glDetachShader. The fragment shader is deleted first,
    // then the vertex shader, then the program.
    shader.Release();
    using frayline::gl::Call;
    EXPECT_EQ(calls.Calls(), (std::vector<std::string>{Call("glDeleteShader", fragment),
                                                       Call("glDeleteShader", vertex),
                                                       Call("glDeleteProgram", program)}));
    EXPECT_EQ(shader.programHandle, 0u);
    EXPECT_EQ(shader.vertexShaderHandle, 0u);
    EXPECT_EQ(shader.fragmentShaderHandle, 0u);
    // Release zeroes the handles but leaves linkStatus at the last link's value.
    EXPECT_EQ(shader.linkStatus, 1);  // kept

    calls.Reset();
    // With all handles now 0, a second Release makes no call and raises no GL error.
    shader.Release();
    EXPECT_EQ(calls.Calls(), std::vector<std::string>());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsShader(vertex));
    EXPECT_FALSE(glIsShader(fragment));

    // Empty again: the next CompileAndLink makes all three objects anew.
    ASSERT_EQ(shader.CompileAndLink(goodVertex, goodFragment), 1);
    EXPECT_TRUE(glIsProgram(shader.programHandle));
}

TEST_F(ShaderGL, UniformLocationOfAnUnusedNameIsMinusOne)
{
    // declaredOnly never reaches gl_FragColor, so the linker drops it. Its location is then -1,
    // the same as a name never declared.
    ASSERT_EQ(shader.CompileAndLink(goodVertex, "uniform float declaredOnly; uniform float used; "
                                                "void main() { gl_FragColor = vec4(used); }"),
              1);
    EXPECT_GE(shader.UniformLocation("used"), 0);
    EXPECT_EQ(shader.UniformLocation("declaredOnly"), -1);
    EXPECT_EQ(shader.UniformLocation("neverDeclared"), -1);
}

// ---- The texts ----

TEST(ShaderTexts, VertexTextIsExactlyThe133Characters)
{
    // The text must match character for character. It has no newline and no #version line, and the
    // fragment text is held to the same two rules.
    EXPECT_EQ(vertexShaderCode,
              "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; "
              "gl_TexCoord[0] = gl_MultiTexCoord0; gl_FrontColor = gl_Color; }");
    EXPECT_EQ(vertexShaderCode.size(), 133u);
    EXPECT_EQ(vertexShaderCode.find('\n'), std::string::npos);
    EXPECT_EQ(fragmentShaderCode.find('\n'), std::string::npos);
    EXPECT_EQ(fragmentShaderCode.find("#version"), std::string::npos);
}

TEST_F(ShaderGL, TextsLinkWithExactlyTheNineUniforms)
{
    testing::internal::CaptureStdout();
    // An empty capture means neither shader printed a compile error.
    EXPECT_EQ(shader.CompileAndLink(vertexShaderCode, fragmentShaderCode), 1);
    EXPECT_EQ(Captured(), "");

    std::map<std::string, GLenum> active;
    GLint count = 0;
    glGetProgramiv(shader.programHandle, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        // Sixty-four bytes is room enough for every uniform name these texts use.
        char name[64] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(shader.programHandle, static_cast<GLuint>(i), sizeof name, &length,
                           &size, &type, name);
        // Size 1 for each uniform means none of them is an array.
        EXPECT_EQ(size, 1) << name;
        // Built-in state the vertex text reads is listed too; it is GL's, not
        // the text's.
        const std::string uniform(name, static_cast<size_t>(length));
        // Names starting with "gl_" are the built-in state the vertex text reads, so they are left
        // out of the comparison.
        if (uniform.compare(0, 3, "gl_") != 0)
            active[uniform] = type;
    }
    // There are nine uniforms, each with the type listed here: mode, swap and processCol are ints,
    // and inputTexture is a 2D sampler.
    const std::map<std::string, GLenum> expected = {
        {"inputTexture", GL_SAMPLER_2D},
        {"distortion", GL_FLOAT_VEC2},
        {"strength", GL_FLOAT_VEC2},
        {"frequence", GL_FLOAT},
        {"nStr", GL_FLOAT},
        {"mode", GL_INT},
        {"swap", GL_INT},
        {"processCol", GL_INT},
        {"time", GL_FLOAT_VEC2},
    };
    EXPECT_EQ(active, expected);
}

// ---- The arithmetic ----

class ShaderArithmetic : public ShaderGL {
protected:
    void SetUp() override
    {
        ShaderGL::SetUp();
        // An assertion here stops the test before any render, so every case below runs on a linked
        // program.
        ASSERT_EQ(shader.CompileAndLink(vertexShaderCode, fragmentShaderCode), 1);
    }

    // Draws the input through the program as the effect does: one quad over
    // the viewport, texture coordinates up to (maxS, maxT), input on unit 0.
    pixels::Frame Render(const Texture& input, const model::Uniforms& u, uint32_t width,
                         uint32_t height, const pixels::Quad& quad = pixels::Quad())
    {
        // A float target is read back as floats by ReadRGBA32F for the comparison with the model.
        RenderTarget target(PixelFormat::RGBA32F, width, height);
        target.Bind();
        // Clearing to zero makes any pixel the quad fails to cover read as 0.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        shader.Bind();
        // Locations are looked up by name on every render. That is fine for a test, unlike the
        // effect, which looks them up once at set-up.
        auto at = [&](const char* name) { return shader.UniformLocation(name); };
        glUniform1i(at("inputTexture"), 0);
        glUniform2f(at("distortion"), float(u.distortion[0]), float(u.distortion[1]));
        glUniform2f(at("strength"), float(u.strength[0]), float(u.strength[1]));
        glUniform1f(at("frequence"), float(u.frequence));
        glUniform1f(at("nStr"), float(u.nStr));
        glUniform2f(at("time"), float(u.time[0]), float(u.time[1]));
        // The three switches go up as ints, matching their GL_INT type.
        glUniform1i(at("mode"), u.mode);
        glUniform1i(at("swap"), u.swap);
        glUniform1i(at("processCol"), u.processCol);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, input.Handle());
        // maxS and maxT cover the used part of a larger allocation. For example, 640 wide in a
        // 1024-wide allocation gives maxS 0.625.
        const float s = float(quad.maxS);
        const float t = float(quad.maxT);
        glBegin(GL_QUADS);
        // Each texture coordinate is set before its vertex, since glVertex2f takes the current
        // coordinate. The corners run bottom left, top left, top right, bottom right.
        glMultiTexCoord2f(GL_TEXTURE0, 0.0f, 0.0f);
        glVertex2f(-1.0f, -1.0f);
        glMultiTexCoord2f(GL_TEXTURE0, 0.0f, t);
        glVertex2f(-1.0f, 1.0f);
        glMultiTexCoord2f(GL_TEXTURE0, s, t);
        glVertex2f(1.0f, 1.0f);
        glMultiTexCoord2f(GL_TEXTURE0, s, 0.0f);
        glVertex2f(1.0f, -1.0f);
        glEnd();
        // The texture and program are unbound so that later GL work starts from the default state.
        glBindTexture(GL_TEXTURE_2D, 0);
        shader.Unbind();
        return pixels::Frame{width, height, target.ReadRGBA32F()};
    }
};

TEST_F(ShaderArithmetic, EveryPixelFetchesTheTexelTheModelNames)
{
    struct Case {
        const char* name;
        model::Uniforms uniforms;
    };
    std::vector<Case> cases;
    model::Uniforms u;
    // The first case is an untouched Uniforms, the model's defaults.
    cases.push_back({"defaults", u});

    u = model::Uniforms();
    u.distortion[0] = 0.625;
    u.distortion[1] = 0.4375;
    u.strength[0] = 0.75;
    u.strength[1] = 0.3125;
    u.time[0] = 0.3;
    u.time[1] = -1.7;
    cases.push_back({"both axes", u});

    // The "both axes" values are kept, with mode switched to 1 and new strengths.
    u.mode = 1;
    u.strength[0] = 0.875;
    u.strength[1] = 0.125;
    cases.push_back({"offset mode", u});

    u = model::Uniforms();
    u.distortion[1] = 0.5;
    u.swap = 1;
    u.time[1] = 0.75;
    cases.push_back({"swap", u});

    // No coordinate in the noise: one displacement for the whole picture,
    // about 3 texels left and 1.5 down here.
    u = model::Uniforms();
    // With frequence 0 no coordinate enters the noise, so every pixel moves by the same amount.
    u.frequence = 0.0;
    u.distortion[0] = 0.5;
    u.distortion[1] = 0.5;
    u.time[0] = 0.5;
    u.time[1] = 1.25;
    cases.push_back({"frequence 0", u});

    u = model::Uniforms();
    u.distortion[1] = 0.5;
    u.processCol = 1;
    cases.push_back({"colour influence", u});

    u = model::Uniforms();
    // A distortion of 2.0 tests a value beyond 1.
    u.distortion[0] = 2.0;
    cases.push_back({"distortion 2.0", u});

    // Large sine arguments (up to about 500), where single precision strays
    // furthest from the model.
    u = model::Uniforms();
    u.frequence = 1.0;
    u.nStr = 1.0;
    u.distortion[1] = 0.25;
    // The large time phases push the sine arguments towards about 500.
    u.time[0] = 40.5;
    u.time[1] = -25.25;
    cases.push_back({"large sine arguments", u});

    // A 64 by 64 coordinate texture is used for every case.
    const Texture input = pixels::CoordinateTexture(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same converted uniforms feed both the render and the model, so any difference comes
        // from the fragment arithmetic, not from upload rounding.
        const model::Uniforms uploaded = pixels::AsUploaded(c.uniforms);
        EXPECT_TRUE(
            pixels::MatchesModel(Render(input, uploaded, 64, 64), input, pixels::Quad(), uploaded));
    }
}

}  // namespace
