// What drawing every frame as a still costs on the CPU, into a 1x1 target:
// a frame drawn after the one before (the plugin's drift summed, as before),
// a still after the frame before (the instance brought back to its state
// after set-up by frames without input, PluginInstance::DrawStill), and a
// still that takes a new instance (the fallback where no exact rewind
// exists, here forced by a speed that is not finite: the shaders are
// compiled again).

#include <cmath>

#include <benchmark/benchmark.h>

#include "bench/BenchEnvironment.h"
#include "host/PluginInstance.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "host/VirtualClock.h"
#include "platform/GL.h"

namespace frayline::bench {
namespace {

enum Kind { Following = 0, Still = 1, NewInstance = 2 };

void StillFrame(benchmark::State& state)
{
    Environment& environment = Environment::Get();
    const Kind kind = static_cast<Kind>(state.range(0));
    Texture input(PixelFormat::RGBA8, 1, 1);
    RenderTarget target(PixelFormat::RGBA8, 1, 1);
    SetVirtualTime(0.0);
    {
        PluginInstance instance(environment.plugin, 1, 1);
        instance.Set(6, kind == NewInstance ? std::nanf("") : 0.8f);  // X Speed
        instance.Set(7, 0.3f);                                        // Y Speed
        int64_t frame = 1;
        for (auto _ : state) {
            const double seconds = static_cast<double>(frame++) / 25.0;
            if (kind == Following) {
                SetVirtualTime(seconds);
                instance.Draw(input, target);
            } else {
                instance.DrawStill(seconds, input, target);
            }
        }
        glFinish();
    }
    SetVirtualTime(0.0);
}

BENCHMARK(StillFrame)
    ->Arg(Following)
    ->Arg(Still)
    ->Arg(NewInstance)
    ->ArgName("following0_still1_new2")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace frayline::bench
