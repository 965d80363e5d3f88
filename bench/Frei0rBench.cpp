// The frei0r module's frame against its floor, and ffmpeg with the module
// against ffmpeg with Debian's distort0r.
//
// Frei0rFrame: one f0r_update (upload, FF_PROCESSOPENGL, read-back into the
// client's buffer) against the floor on the same thread and the same
// renderer: the effect's fragment program drawn bare by the host with one
// upload and one read-back, glFinish included. Both are timed in turn in
// every iteration; the counters hold the medians and the median ratio, and
// the parts the module adds to the floor, timed alone: turning the rows of
// the input over (GL's rows run bottom-up, frei0r's top-down; on the way
// out GL_MESA_pack_invert does it within the read-back) and making its
// context current and letting it go.
//
// Frei0rFrameBaseline: the same frame through another build of the module,
// named by FRAYLINE_BASELINE_MODULE (its frayline.ffgl beside it), in the
// same run: a change to the module's frame path is measured against the
// build before it on the same machine at the same moment. Skipped when the
// variable is not set.
//
// Frei0rFfmpeg: whole ffmpeg runs, testsrc2 through `-vf frei0r=frayline`
// and through `-vf frei0r=distort0r`, and with no filter (the cost of the
// source and the conversions alone), in milliseconds per frame.

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchEnvironment.h"
#include "platform/GL.h"

extern "C" {
#include <frei0r.h>
}

namespace frayline::bench {
namespace {

constexpr double Fps = 25.0;
// Drift on, the main parameters away from their defaults (index, value).
const std::vector<std::pair<int, double>> settings = {{0, 0.4},  {1, 0.2},  {2, 0.3}, {3, 0.6},
                                                      {4, 0.35}, {5, 0.45}, {6, 0.8}, {7, 0.3}};

// The module, opened as a client opens it.
struct Module {
    explicit Module(const char* path)
    {
        if (!path)
            return;
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        init = reinterpret_cast<int (*)()>(dlsym(handle, "f0r_init"));
        construct = reinterpret_cast<f0r_instance_t (*)(unsigned, unsigned)>(
            dlsym(handle, "f0r_construct"));
        destruct = reinterpret_cast<void (*)(f0r_instance_t)>(dlsym(handle, "f0r_destruct"));
        set = reinterpret_cast<void (*)(f0r_instance_t, f0r_param_t, int)>(
            dlsym(handle, "f0r_set_param_value"));
        update = reinterpret_cast<void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*)>(
            dlsym(handle, "f0r_update"));
        if (init && construct && destruct && set && update)
            init();
    }

    void* handle = nullptr;
    int (*init)() = nullptr;
    f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*set)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;
};

Module& TheModule()
{
    static Module module(FRAYLINE_FREI0R_MODULE);
    return module;
}

Module& BaselineModule()
{
    static Module module(std::getenv("FRAYLINE_BASELINE_MODULE"));
    return module;
}

// The effect's program with the uniforms the module's frames use, drift
// phase included, drawn as one quad: upload, draw, read back.
struct Floor {
    static BareProgram::Values Values()
    {
        BareProgram::Values values = BareProgram::Defaults();
        for (auto [index, value] : settings)
            values[std::size_t(index)] = float(value);
        return values;
    }

    void Draw(Scene& scene, const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        scene.input.Upload(in);
        scene.target.Bind();
        program.Draw(scene.input.Handle());
        scene.target.ReadRGBA8(out);  // waits for the draw
    }

    BareProgram program{Values(), 0.3f, -0.2f};
};

void FlipInto(const std::vector<uint8_t>& from, std::vector<uint8_t>& to, uint32_t width,
              uint32_t height)
{
    const std::size_t stride = std::size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&to[(height - 1 - y) * stride], &from[y * stride], stride);
}

void FrameThrough(benchmark::State& state, Module& module)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    if (!module.update) {
        state.SkipWithError("the frei0r module did not load (FRAYLINE_BASELINE_MODULE unset?)");
        return;
    }
    Scene scene(width, height);
    Floor floor;
    f0r_instance_t instance = module.construct(width, height);
    if (!instance || !floor.program.Linked()) {
        state.SkipWithError("no module instance, or the effect's program did not link");
        return;
    }
    for (auto [index, value] : settings)
        module.set(instance, &value, index);
    // A second context, to time a switch like the module's.
    GLContext other;
    Environment::Get().context.MakeCurrent();

    std::vector<uint8_t> in(std::size_t(width) * height * 4), out(in.size()), spare(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 2654435761u >> 24);
    module.update(instance, 0.0, reinterpret_cast<const uint32_t*>(in.data()),
                  reinterpret_cast<uint32_t*>(out.data()));
    floor.Draw(scene, in, out);

    std::vector<double> moduleMs, floorMs, ratio, flipMs, switchMs;
    uint64_t frame = 1;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        module.update(instance, double(frame++) / Fps, reinterpret_cast<const uint32_t*>(in.data()),
                      reinterpret_cast<uint32_t*>(out.data()));
        const Clock::time_point t1 = Clock::now();
        floor.Draw(scene, in, out);
        const Clock::time_point t2 = Clock::now();
        FlipInto(in, spare, width, height);
        const Clock::time_point t3 = Clock::now();
        {
            GLContext::Scope current(other);
        }
        const Clock::time_point t4 = Clock::now();
        Environment::Get().context.MakeCurrent();

        const double m = Milliseconds(t0, t1), f = Milliseconds(t1, t2);
        state.SetIterationTime(m / 1000.0);
        moduleMs.push_back(m);
        floorMs.push_back(f);
        ratio.push_back(m / f);
        flipMs.push_back(Milliseconds(t2, t3));
        switchMs.push_back(Milliseconds(t3, t4));
    }
    module.destruct(instance);
    state.counters["module_ms"] = Median(moduleMs);
    state.counters["floor_ms"] = Median(floorMs);
    state.counters["module_vs_floor"] = Median(ratio);
    state.counters["flip_ms"] = Median(flipMs);
    state.counters["switch_ms"] = Median(switchMs);
}

void Frei0rFrame(benchmark::State& state)
{
    FrameThrough(state, TheModule());
}

void Frei0rFrameBaseline(benchmark::State& state)
{
    FrameThrough(state, BaselineModule());
}

BENCHMARK(Frei0rFrameBaseline)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->ArgNames({"w", "h"})
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(Frei0rFrame)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->ArgNames({"w", "h"})
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

// Milliseconds per frame of one ffmpeg run, or a negative number when it fails.
double FfmpegRun(uint32_t width, uint32_t height, int frames, const std::string& filter)
{
    const std::string command =
        "ffmpeg -v error -nostdin -f lavfi -i testsrc2=s=" + std::to_string(width) + "x" +
        std::to_string(height) + ":r=25 -frames:v " + std::to_string(frames) + " -vf format=rgba" +
        (filter.empty() ? "" : "," + filter) + " -f null - 2>&1";
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const Clock::time_point end = Clock::now();
    return status == 0 ? Milliseconds(start, end) / frames : -1.0;
}

void Frei0rFfmpeg(benchmark::State& state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const int frames = 60;
    // The module and the plugin beside it, from the build tree.
    std::string folder = FRAYLINE_FREI0R_MODULE;
    folder.erase(folder.rfind('/'));
    const char* previous = std::getenv("FREI0R_PATH");
    const std::string path =
        folder + (previous ? ":" + std::string(previous) : "") + ":/usr/lib/frei0r-1";
    setenv("FREI0R_PATH", path.c_str(), 1);

    std::vector<double> frayline, distort0r, none, ratio;
    for (auto _ : state) {
        const double a = FfmpegRun(width, height, frames, "frei0r=frayline");
        const double b = FfmpegRun(width, height, frames, "frei0r=distort0r");
        const double c = FfmpegRun(width, height, frames, "");
        if (a < 0 || b < 0 || c < 0) {
            state.SkipWithError("an ffmpeg run failed (is frei0r-plugins installed?)");
            break;
        }
        state.SetIterationTime(a * frames / 1000.0);
        frayline.push_back(a);
        distort0r.push_back(b);
        none.push_back(c);
        ratio.push_back(a / b);
    }
    state.counters["frayline_ms"] = Median(frayline);
    state.counters["distort0r_ms"] = Median(distort0r);
    state.counters["no_filter_ms"] = Median(none);
    state.counters["frayline_vs_distort0r"] = Median(ratio);
}

BENCHMARK(Frei0rFfmpeg)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->ArgNames({"w", "h"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace frayline::bench
