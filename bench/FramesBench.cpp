// frayline-render --frames at 1920x1080 with drift, against its floor: the
// loop of draw, read-back and PNG encode alone, one frame after the other
// on one context, with the tool's own classes (EffectInstance, WritePng).
// Both draw the 1080p test card at X Speed 0.8, frame k at k/30 s on the
// virtual clock, and write every frame as a PNG file.
//
// The tool's figure is a whole run of the built program, start-up, plugin
// loading, shader compile and the last PNGs included, divided by its frame
// count. The two are run in turn within every iteration, so their ratio
// compares runs made moments apart. The benchmark's time is the tool's run;
// the counters are per frame and frames per second.

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchEnvironment.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "tools/Effect.h"
#include "tools/EffectInstance.h"
#include "tools/FramePattern.h"
#include "tools/Image.h"
#include "tools/TestCard.h"

namespace frayline::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t width = 1920;
constexpr uint32_t height = 1080;
constexpr double fps = 30.0;
constexpr uint32_t xSpeed = 6;
constexpr float speed = 0.8f;

uint32_t FrameCount()
{
    const char* text = std::getenv("FRAYLINE_BENCH_FRAMES");
    const long count = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return count > 0 ? static_cast<uint32_t>(count) : 60;
}

std::string PluginPath()
{
    const char* path = std::getenv("FRAYLINE_PLUGIN");
    return path != nullptr && path[0] != '\0' ? path : FRAYLINE_PLUGIN_PATH;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// What RenderFrames does per frame, without its encoder threads: the frame
// drawn at its time, read back, turned upright and written. `drawing` gets
// the share of the time spent before the encoder: the GL side's floor.
double Loop(const Effect& effect, const Image& card, const std::string& pattern, uint32_t frames,
            double& drawing)
{
    Environment::Get().context.MakeCurrent();
    EffectInstance instance(effect, width, height);
    Texture texture(PixelFormat::RGBA8, width, height);
    texture.Upload(FlipRows(card.rgba, width, height));
    RenderTarget target(PixelFormat::RGBA8, width, height);
    const Clock::time_point start = Clock::now();
    drawing = 0.0;
    for (uint32_t k = 0; k < frames; ++k) {
        const Clock::time_point frameStart = Clock::now();
        const double due = k / fps;
        instance.AdvanceTo(due);
        instance.Set(xSpeed, speed);
        instance.Draw(texture, target);
        Image frame;
        frame.width = width;
        frame.height = height;
        frame.rgba = FlipRows(target.ReadRGBA8(), width, height);
        drawing += Seconds(frameStart);
        WritePng(FramePath(pattern, k), frame);
    }
    return Seconds(start);
}

void Frames(benchmark::State& state)
{
    if (std::string(FRAYLINE_RENDER_PATH).empty()) {
        state.SkipWithError("frayline-render was not built");
        return;
    }
    const uint32_t frames = FrameCount();
    std::string directory = (fs::temp_directory_path() / "frayline-bench-XXXXXX").string();
    if (!mkdtemp(directory.data())) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    const Image card = TestCard::Make(width, height);
    const std::string input = directory + "/card.png";
    WritePng(input, card);
    Environment::Get();  // the context first, then the effect on it
    const Effect effect(PluginPath());
    const std::string command = Quoted(FRAYLINE_RENDER_PATH) + " " + Quoted(input) + " --frames " +
                                std::to_string(frames) + " --fps 30 --set " +
                                Quoted("X Speed=0.8") + " -q --plugin " + Quoted(PluginPath()) +
                                " -o " + Quoted(directory + "/tool-%04d.png");

    double loop = 0.0, tool = 0.0, draw = 0.0;
    for (auto _ : state) {
        double drawSeconds = 0.0;
        const double loopSeconds =
            Loop(effect, card, directory + "/loop-%04d.png", frames, drawSeconds);
        const Clock::time_point start = Clock::now();
        const int status = std::system(command.c_str());
        const double toolSeconds = Seconds(start);
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("frayline-render --frames failed");
            break;
        }
        state.SetIterationTime(toolSeconds);
        loop += loopSeconds;
        tool += toolSeconds;
        draw += drawSeconds;
    }
    fs::remove_all(directory);
    const double runs = static_cast<double>(state.iterations());
    if (runs == 0 || tool == 0.0)
        return;
    state.counters["frames"] = frames;
    state.counters["loop_ms_per_frame"] = loop / runs / frames * 1000.0;
    state.counters["tool_ms_per_frame"] = tool / runs / frames * 1000.0;
    state.counters["draw_readback_ms_per_frame"] = draw / runs / frames * 1000.0;
    state.counters["loop_fps"] = frames * runs / loop;
    state.counters["tool_fps"] = frames * runs / tool;
    state.counters["tool_vs_loop"] = tool / loop;
}

BENCHMARK(Frames)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace frayline::bench
