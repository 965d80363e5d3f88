// What the OBS filter's frame costs at 1080p on the machine's OpenGL, in a
// headless libobs (needs an X display: run it under xvfb-run).
//
// Within every iteration, each timed on its own and ended by glFinish:
//   plugin    the plugin's FF_PROCESSOPENGL alone, in a headless context of
//             the host's own: the effect with nothing of OBS around it;
//   source    OBS drawing the picture into a 1080p canvas, no filter;
//   shared    OBS drawing the same picture through a Frayline filter on the
//             copy-free path: the source into the filter's input texture,
//             the plugin's draw in a context sharing OBS's, the output into
//             the canvas, fences between;
//   readback  the same through a filter that goes through the CPU;
//   passes    what the filter draws besides the plugin: the picture into a
//             texture, and that texture into the canvas.
// Every iteration starts on a new OBS frame, so the filters draw anew
// rather than show the frame they drew already. Counters hold the medians;
// (shared - source) / plugin, the filter's frame in OBS against the plugin's
// draw alone; and (shared - passes - plugin) / plugin, what sharing OBS's
// textures adds (fences, switching contexts) to the draws themselves.

#include <obs-nix-platform.h>
#include <obs.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchEnvironment.h"
#include "host/GLContext.h"
#include "host/PluginInstance.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "host/VirtualClock.h"
#include "obs/ObsEffect.h"
#include "platform/GL.h"

// Last: Xlib's macros (CurrentTime, None, ...) would rename the host's members.
#include <X11/Xlib.h>

namespace frayline::bench {
namespace {

constexpr uint32_t width = 1920;
constexpr uint32_t height = 1080;

// libobs started once, with the module and OBS's image source loaded, and
// one 1080p picture of noise as three sources: plain, through a Frayline
// filter, and through a Frayline filter on the read-back path. OBS renders
// at 30 frames per second and outputs nothing, so its own thread hardly
// competes with the benchmark's frames.
struct Obs {
    obs_source_t* plain = nullptr;
    obs_source_t* shared = nullptr;
    obs_source_t* readBack = nullptr;
    std::string problem;

    Obs()
    {
        obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            problem = "no X display (run under xvfb-run)";
            return;
        }
        obs_set_nix_platform_display(display);
        obs_startup("en-US", nullptr, nullptr);
        obs_add_data_path(FRAYLINE_OBS_DATA "/libobs/");
        obs_audio_info audio{48000, SPEAKERS_STEREO};
        obs_reset_audio(&audio);
        obs_video_info video{};
        video.graphics_module = "libobs-opengl";
        video.fps_num = 30;
        video.fps_den = 1;
        video.base_width = video.output_width = width;
        video.base_height = video.output_height = height;
        video.output_format = VIDEO_FORMAT_BGRA;
        video.colorspace = VIDEO_CS_SRGB;
        video.range = VIDEO_RANGE_FULL;
        video.scale_type = OBS_SCALE_POINT;
        if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) {
            problem = "obs_reset_video failed";
            return;
        }
        obs_module_t* module = nullptr;
        if (obs_open_module(&module, FRAYLINE_OBS_IMAGE_SOURCE, nullptr) != MODULE_SUCCESS ||
            !obs_init_module(module) ||
            obs_open_module(&module, FRAYLINE_OBS_MODULE, nullptr) != MODULE_SUCCESS ||
            !obs_init_module(module)) {
            problem = "OBS's image source or the Frayline module did not load";
            return;
        }
        // Noise, written where OBS's image source can read it.
        const std::string picture = "/tmp/frayline-obs-bench-" + std::to_string(getpid()) + ".ppm";
        if (FILE* file = std::fopen(picture.c_str(), "wb")) {
            std::fprintf(file, "P6\n%u %u\n255\n", width, height);
            std::mt19937 random(7);
            std::vector<unsigned char> row(std::size_t(width) * 3);
            for (uint32_t y = 0; y < height; ++y) {
                for (unsigned char& value : row)
                    value = static_cast<unsigned char>(random());
                std::fwrite(row.data(), 1, row.size(), file);
            }
            std::fclose(file);
        }
        obs_data_t* settings = obs_data_create();
        obs_data_set_string(settings, "file", picture.c_str());
        plain = obs_source_create("image_source", "plain", settings, nullptr);
        shared = obs_source_create("image_source", "shared", settings, nullptr);
        readBack = obs_source_create("image_source", "read-back", settings, nullptr);
        obs_data_release(settings);
        std::remove(picture.c_str());
        for (obs_source_t* source : {plain, shared, readBack})
            if (!source || obs_source_get_width(source) != width) {
                problem = "no 1080p image source";
                return;
            }
        // Drifting, so each frame differs from the last.
        settings = obs_data_create();
        obs_data_set_double(settings, "x_speed", 0.8);
        for (obs_source_t* source : {shared, readBack}) {
            obs_source_t* filter =
                obs_source_create("frayline_filter", "frayline", settings, nullptr);
            if (!filter) {
                problem = "no Frayline filter";
                return;
            }
            obs_source_filter_add(source, filter);
            obs_source_release(filter);
        }
        obs_data_release(settings);
    }

    static Obs& Get()
    {
        // Never torn down: OBS's threads end with the process.
        static Obs* obs = new Obs;
        return *obs;
    }
};

// The canvas each frame is drawn into, as OBS's own frame would be.
class Canvas {
public:
    Canvas() : target_(gs_texrender_create(GS_RGBA, GS_ZS_NONE)) {}
    ~Canvas() { gs_texrender_destroy(target_); }

    template <typename Draw> void Frame(Draw draw)
    {
        gs_texrender_reset(target_);
        if (gs_texrender_begin(target_, width, height)) {
            gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
            draw();
            gs_texrender_end(target_);
        }
        glFinish();
    }

private:
    gs_texrender_t* target_;
};

// Waits for OBS's next frame, outside the graphics lock.
uint64_t NextFrame(uint64_t after)
{
    uint64_t now;
    while ((now = obs_get_video_frame_time()) == after)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return now;
}

void ObsFilter(benchmark::State& state)
{
    Obs& obs = Obs::Get();
    if (!obs.problem.empty()) {
        state.SkipWithError(obs.problem.c_str());
        return;
    }
    const ObsEffect effect(FRAYLINE_OBS_PLUGIN);

    Canvas* canvas = nullptr;
    // The plugin alone, in a context of the host's own.
    std::unique_ptr<GLContext> own;
    std::unique_ptr<Texture> input;
    std::unique_ptr<RenderTarget> target;
    std::unique_ptr<PluginInstance> instance;
    double seconds = 0.0;
    obs_enter_graphics();
    canvas = new Canvas;
    {
        GLContext::Scope keep;
        own = std::make_unique<GLContext>();
        input = std::make_unique<Texture>(PixelFormat::RGBA8, width, height);
        std::vector<uint8_t> noise(std::size_t(width) * height * 4);
        std::mt19937 random(7);
        for (uint8_t& value : noise)
            value = static_cast<uint8_t>(random());
        input->Upload(noise);
        target = std::make_unique<RenderTarget>(PixelFormat::RGBA8, width, height);
        SetVirtualTime(0.0);
        instance = std::make_unique<PluginInstance>(effect.Library(), width, height);
        instance->Set(6, 0.8f);
    }
    const auto plugin = [&] {
        GLContext::Scope ours(*own);
        instance->DrawStill(seconds, *input, *target);
        glFinish();
    };
    const auto draw = [&](obs_source_t* source) {
        canvas->Frame([&] { obs_source_video_render(source); });
    };
    // What the filter does without the plugin: the source into a texture,
    // the texture into the canvas, as the filter shows its output.
    gs_texrender_t* pass = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    const auto twoPasses = [&] {
        canvas->Frame([&] {
            gs_texrender_reset(pass);
            if (gs_texrender_begin(pass, width, height)) {
                vec4 clear;
                vec4_zero(&clear);
                gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
                gs_ortho(0.0f, float(width), float(height), 0.0f, -100.0f, 100.0f);
                gs_blend_state_push();
                gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
                obs_source_video_render(obs.plain);
                gs_blend_state_pop();
                gs_texrender_end(pass);
            }
            gs_texture_t* texture = gs_texrender_get_texture(pass);
            gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
            const bool previous = gs_framebuffer_srgb_enabled();
            gs_enable_framebuffer_srgb(true);
            gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), texture);
            while (gs_effect_loop(effect, "Draw"))
                gs_draw_sprite(texture, GS_FLIP_V, 0, 0);
            gs_enable_framebuffer_srgb(previous);
        });
    };
    // The first of each builds the driver's code and the filters' contexts:
    // not steady state. The read-back filter takes its path at its first frame.
    plugin();
    draw(obs.plain);
    twoPasses();
    draw(obs.shared);
    setenv("FRAYLINE_OBS_SHARING", "off", 1);
    draw(obs.readBack);
    unsetenv("FRAYLINE_OBS_SHARING");
    obs_leave_graphics();

    std::vector<double> plugins, sources, passes, shareds, readBacks, sharedVsPlugin,
        readBackVsPlugin, sharingAdds;
    for (auto* samples : {&plugins, &sources, &passes, &shareds, &readBacks, &sharedVsPlugin,
                          &readBackVsPlugin, &sharingAdds})
        samples->reserve(1 << 12);
    uint64_t frame = obs_get_video_frame_time();
    for (auto _ : state) {
        frame = NextFrame(frame);
        seconds += 1.0 / 30.0;
        obs_enter_graphics();
        const Clock::time_point t0 = Clock::now();
        plugin();
        const Clock::time_point t1 = Clock::now();
        draw(obs.plain);
        const Clock::time_point t2 = Clock::now();
        twoPasses();
        const Clock::time_point t3 = Clock::now();
        draw(obs.shared);
        const Clock::time_point t4 = Clock::now();
        draw(obs.readBack);
        const Clock::time_point t5 = Clock::now();
        obs_leave_graphics();
        const double p = Milliseconds(t0, t1), o = Milliseconds(t1, t2), w = Milliseconds(t2, t3),
                     s = Milliseconds(t3, t4), r = Milliseconds(t4, t5);
        state.SetIterationTime(s / 1000.0);
        if (plugins.size() < plugins.capacity()) {
            plugins.push_back(p);
            sources.push_back(o);
            passes.push_back(w);
            shareds.push_back(s);
            readBacks.push_back(r);
            sharedVsPlugin.push_back((s - o) / p);
            readBackVsPlugin.push_back((r - o) / p);
            sharingAdds.push_back((s - w - p) / p);
        }
    }
    state.counters["plugin_ms"] = Median(plugins);
    state.counters["source_ms"] = Median(sources);
    state.counters["two_passes_ms"] = Median(passes);
    state.counters["shared_ms"] = Median(shareds);
    state.counters["readback_ms"] = Median(readBacks);
    state.counters["shared_filter_vs_plugin"] = Median(sharedVsPlugin);
    state.counters["readback_filter_vs_plugin"] = Median(readBackVsPlugin);
    state.counters["sharing_adds"] = Median(sharingAdds);

    obs_enter_graphics();
    {
        GLContext::Scope ours(*own);
        instance.reset();
        target.reset();
        input.reset();
    }
    gs_texrender_destroy(pass);
    delete canvas;
    obs_leave_graphics();
}

BENCHMARK(ObsFilter)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace frayline::bench
