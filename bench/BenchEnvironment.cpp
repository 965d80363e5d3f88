/*
 * Sets up what the benchmarks share. Environment::Get lazily builds one GL context and then the
 * plugin, in that order because the members are declared that way, and unloads the plugin at exit.
 * Scene makes that context current, then fills an input texture with noise and binds a render
 * target of the same size for drawing. BareProgram compiles the effect's own shaders and sets its
 * uniforms once from the plugin's parameter values, so Draw only binds and draws. main adds the
 * renderer, GL version and plugin path to the report before running the benchmarks.
 */
#include "bench/BenchEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include "effect/ShaderCode.h"
#include "platform/GL.h"

namespace frayline::bench {

namespace {

// FRAYLINE_PLUGIN overrides the plugin built alongside, to compare binaries.
const char* PluginPath()
{
    const char* path = std::getenv("FRAYLINE_PLUGIN");
    // A set but empty FRAYLINE_PLUGIN falls back to the built plugin as well.
    return path != nullptr && path[0] != '\0' ? path : FRAYLINE_PLUGIN_PATH;
}

std::vector<uint8_t> Noise(uint32_t width, uint32_t height)
{
    // Widened to size_t before multiplying, so the byte count is not computed in 32 bits.
    std::vector<uint8_t> pixels(std::size_t(width) * height * 4);
    // A fixed nonzero seed gives every run the same picture. Xorshift never turns a nonzero state
    // into zero, so the stream cannot get stuck at zero.
    uint32_t state = 0x9E3779B9u;
    for (uint8_t& byte : pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return pixels;
}

GLuint CompileShader(GLenum kind, const std::string& source)
{
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    // Compile errors are not checked here; a failed shader shows up as a failed link in
    // BareProgram.
    return shader;
}

}  // namespace

Environment& Environment::Get()
{
    static Environment environment;
    return environment;
}

// On the virtual clock, as frayline-render loads the plugin, so that the
// --frames benchmark can load it beside this one: a binary has one clock
// per process. Frames here are drawn at time 0; what a frame costs does not
// depend on the time it shows.
Environment::Environment() : context(), plugin(PluginPath(), PluginClock::Virtual)
{
    // Registers the plugin's module by its entry address, which the watched allocation counts rely
    // on.
    WatchModuleAt(reinterpret_cast<const void*>(plugin.Entry()));
    plugin.Initialise();
}

Environment::~Environment()
{
    // At exit another context may be current, and Deinitialise may release GL objects, so this
    // context is made current first.
    context.MakeCurrent();
    plugin.Deinitialise();
}

uintptr_t Environment::Instantiate(uint32_t width, uint32_t height)
{
    FFGLViewportStruct viewport{0, 0, width, height};
    return plugin.InstantiateGL(&viewport);
}

// The comma expression makes the context current before input and target create GL objects, which
// relies on context being declared first.
Scene::Scene(uint32_t width, uint32_t height)
    : context((Environment::Get().context.MakeCurrent(), Environment::Get().context)),
      input(PixelFormat::RGBA8, width, height), target(PixelFormat::RGBA8, width, height),
      inputRecord(), inputs{&inputRecord}, frame{1, inputs, 0}
{
    input.Upload(Noise(width, height));
    inputRecord = input.Record();
    frame.HostFBO = target.Handle();
    target.Bind();
    // Waits for the noise upload to finish, so it is not charged to the first timed frame.
    glFinish();
}

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    // For an even count this picks the upper middle: with four values it takes index 2, the third
    // smallest. Taking values by value leaves the caller's vector unsorted.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void Quad()
{
    glBegin(GL_QUADS);
    glMultiTexCoord2f(GL_TEXTURE0, 0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, 0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, 1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, 1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glEnd();
}

BareProgram::Values BareProgram::Defaults()
{
    const PluginLibrary& plugin = Environment::Get().plugin;
    Values values{};
    for (uint32_t i = 0; i < values.size(); ++i)
        values[i] = BitsFloat(static_cast<uint32_t>(plugin.ParameterDefault(i)));
    return values;
}

BareProgram::BareProgram(const Values& values, float timeX, float timeY)
{
    vertex_ = CompileShader(GL_VERTEX_SHADER, vertexShaderCode);
    fragment_ = CompileShader(GL_FRAGMENT_SHADER, fragmentShaderCode);
    program_ = glCreateProgram();
    glAttachShader(program_, vertex_);
    glAttachShader(program_, fragment_);
    glLinkProgram(program_);
    glGetProgramiv(program_, GL_LINK_STATUS, &linked_);
    // On a failed link no uniforms are set, and Linked() reports the failure. The destructor still
    // deletes whatever was created.
    if (!linked_)
        return;

    const auto location = [this](const char* name) { return glGetUniformLocation(program_, name); };
    glUseProgram(program_);
    glUniform1i(location("inputTexture"), 0);
    glUniform2f(location("distortion"), values[0], values[1]);
    glUniform2f(location("strength"), values[2], values[3]);
    glUniform1f(location("frequence"), values[4]);
    glUniform1f(location("nStr"), values[5]);
    glUniform2f(location("time"), timeX, timeY);
    // Indices 6 and 7 set no uniform here; the time uniform comes from timeX and timeY instead.
    glUniform1i(location("mode"), static_cast<GLint>(values[8]));
    glUniform1i(location("swap"), static_cast<GLint>(values[9]));
    glUniform1i(location("processCol"), static_cast<GLint>(values[10]));
    glUseProgram(0);
}

BareProgram::~BareProgram()
{
    glDeleteProgram(program_);
    glDeleteShader(vertex_);
    glDeleteShader(fragment_);
}

void BareProgram::Draw(GLuint texture) const
{
    glUseProgram(program_);
    glBindTexture(GL_TEXTURE_2D, texture);
    Quad();
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace frayline::bench

// The benchmarks' main: the renderer and the plugin go into the report's
// context, so a table says what it was measured on.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the run with exit status 1 before the context or plugin is created.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Forces the context and plugin to load before their details are reported.
    frayline::bench::Environment& environment = frayline::bench::Environment::Get();
    benchmark::AddCustomContext("renderer", environment.context.Renderer());
    benchmark::AddCustomContext("gl_version", environment.context.Version());
    benchmark::AddCustomContext("plugin", environment.plugin.Path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
