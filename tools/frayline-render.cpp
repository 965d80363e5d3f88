// frayline-render: the effect on a picture, a sequence, a stream or a sweep
// of one parameter, drawn headless through the plugin binary as a host would.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "host/GLContext.h"
#include "host/HostError.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "platform/GL.h"
#include "tools/Channel.h"
#include "tools/CommandLine.h"
#include "tools/ContactSheet.h"
#include "tools/Effect.h"
#include "tools/EffectInstance.h"
#include "tools/FrameEncoder.h"
#include "tools/Image.h"
#include "tools/Interruption.h"
#include "tools/Progress.h"
#include "tools/RawPipe.h"
#include "tools/StandardStreams.h"
#include "tools/TestCard.h"

namespace frayline {
namespace {

// A --set resolved to its parameter's index.
using Setting = std::pair<uint32_t, Options::Setting>;

// The plugin built beside this program, as the build leaves them.
std::string DefaultPluginPath()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return FRAYLINE_PLUGIN_FILE;
    std::string path(self, std::size_t(length));
    return path.substr(0, path.rfind('/') + 1) + FRAYLINE_PLUGIN_FILE;
}

// A picture uploaded upright: its top row at the texture's top (t = 1).
Texture Upload(const Image& picture)
{
    Texture texture(PixelFormat::RGBA8, picture.width, picture.height);
    texture.Upload(FlipRows(picture.rgba, picture.width, picture.height));
    return texture;
}

Image ReadBack(const RenderTarget& target)
{
    Image picture;
    picture.width = target.Width();
    picture.height = target.Height();
    picture.rgba = FlipRows(target.ReadRGBA8(), picture.width, picture.height);
    return picture;
}

RenderTarget NewTarget(uint32_t width, uint32_t height)
{
    RenderTarget target(PixelFormat::RGBA8, width, height);
    target.Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return target;
}

uint32_t LargestTexture()
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return uint32_t(std::max(largest, 1));
}

void CheckSize(uint32_t width, uint32_t height, const std::string& what)
{
    const uint32_t largest = LargestTexture();
    if (width > largest || height > largest)
        throw HostError(what + " is " + std::to_string(width) + "x" + std::to_string(height) +
                        ", larger than this OpenGL's largest texture (" + std::to_string(largest) +
                        ")");
}

// Every --set, in the order given, at its value for a frame at `seconds`:
// keyframed parameters change from frame to frame, plain ones stay.
void Apply(EffectInstance& instance, const std::vector<Setting>& settings, double seconds)
{
    for (const Setting& setting : settings)
        instance.Set(setting.first, setting.second.ValueAt(seconds));
}

// The plugin's clock for the tool's modes: set by the tool unless the user
// asked for the machine's.
PluginClock ClockFor(const Options& options)
{
    return options.realtime ? PluginClock::Real : PluginClock::Virtual;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

bool ShowProgress(const Options& options)
{
    return !options.quiet && isatty(STDERR_FILENO);
}

void RenderStill(const Effect& effect, const Options& options, const std::vector<Setting>& settings,
                 const Image& input)
{
    EffectInstance instance(effect, input.width, input.height);
    const Texture texture = Upload(input);
    RenderTarget target = NewTarget(input.width, input.height);
    instance.AdvanceTo(options.at);
    Apply(instance, settings, options.at);
    instance.Draw(texture, target);
    WritePng(options.output, ReadBack(target));
}

// Frame k is drawn at --at + k / fps after set-up: at exactly that time on
// the virtual clock, as fast as frames can be drawn, or, with --realtime,
// once that time has come. PNGs are encoded on threads of their own so that
// encoding does not hold back the next frame.
void RenderFrames(const Effect& effect, const Options& options,
                  const std::vector<Setting>& settings, const Image& input)
{
    EffectInstance instance(effect, input.width, input.height);
    const Texture texture = Upload(input);
    RenderTarget target = NewTarget(input.width, input.height);

    // Declared after what the loop uses, so that on any way out of this
    // function its threads are stopped and joined first.
    FrameEncoder encoder(options.output);
    Progress progress(ShowProgress(options), options.frames);
    uint32_t late = 0;
    double worst = 0.0;
    for (uint32_t k = 0; k < options.frames; ++k) {
        const double due = options.at + k / options.fps;
        instance.AdvanceTo(due);
        Apply(instance, settings, due);
        const double lateness = instance.Now() - due;  // 0 on the virtual clock
        if (lateness > 0.5 / options.fps) {
            ++late;
            worst = std::max(worst, lateness);
        }
        instance.Draw(texture, target);
        if (!encoder.Push(k, ReadBack(target)))
            break;
        progress.Update(k + 1);
    }
    encoder.Finish();
    progress.Finish();
    Interruption::Check();
    if (late && !options.quiet)
        std::fprintf(stderr,
                     "frayline-render: %u of %u frames drawn late (up to %.0f ms): each shows the "
                     "time it was drawn\n",
                     late, options.frames, worst * 1000.0);
}

// One fresh instance per value, so that every tile is drawn at the same
// time after its own set-up.
void RenderSweep(const Effect& effect, const Options& options, const std::vector<Setting>& settings,
                 const Image& input)
{
    const uint32_t index = effect.Resolve(options.sweep.key);
    const Texture texture = Upload(input);
    RenderTarget target = NewTarget(input.width, input.height);
    std::vector<ContactSheet::Tile> tiles;
    for (float value : options.sweep.Values()) {
        EffectInstance instance(effect, input.width, input.height);
        instance.AdvanceTo(options.at);
        Apply(instance, settings, options.at);
        instance.Set(index, value);
        instance.Draw(texture, target);
        // Kept at the size the sheet shows it, not the size it was drawn.
        tiles.push_back({ContactSheet::Fit(ReadBack(target)),
                         effect.DisplayName(index) + " = " + Number(value)});
        Interruption::Check();
    }
    WritePng(options.output, ContactSheet::Compose(tiles));
}

void RenderRaw(const Effect& effect, const Options& options, const std::vector<Setting>& settings)
{
    if (StandardStreams::Closed(STDIN_FILENO))
        throw HostError("--raw reads frames from standard input, which is closed");
    if (StandardStreams::Closed(STDOUT_FILENO))
        throw HostError("--raw writes frames to standard output, which is closed");
    if (isatty(STDIN_FILENO))
        throw UsageError(
            "--raw reads frames from standard input, which is a terminal: pipe them in");
    if (isatty(STDOUT_FILENO))
        throw UsageError(
            "--raw writes frames to standard output, which is a terminal: pipe them on");
    EffectInstance instance(effect, options.rawWidth, options.rawHeight);

    Progress progress(ShowProgress(options), 0);
    RawPipe::Hooks hooks;
    // Frame k is stamped --at + k / fps. With --realtime and no --fps,
    // frames are drawn as they arrive and show the time they are drawn.
    hooks.beforeDraw = [&](uint64_t frame) {
        if (!options.realtime || options.fpsGiven)
            instance.AdvanceTo(options.at + frame / options.fps);
        else if (frame == 0)
            instance.AdvanceTo(options.at);
        Apply(instance, settings, instance.Now());
    };
    hooks.afterDraw = [&](uint64_t frames) { progress.Update(frames); };
    RawPipe::Run(instance, STDIN_FILENO, STDOUT_FILENO, options.rawWidth, options.rawHeight, hooks);
    Interruption::Check();
}

void List(const Effect& effect, const Options& options, const std::vector<Setting>& settings)
{
    // Display texts belong to an instance, and an instance to a context.
    // Keyframed values show as a still at --at would draw them.
    EffectInstance instance(effect, 16, 16);
    Apply(instance, settings, options.at);
    std::printf("%s\n", effect.Title().c_str());
    std::printf("%5s  %-18s %-9s %-9s %s\n", "index", "name", "type", "default", "display");
    for (const Effect::Parameter& parameter : effect.Parameters()) {
        const std::string name = "\"" + parameter.name + "\"";
        std::printf("%5u  %-18s %-9s %-9s %s\n", parameter.index, name.c_str(),
                    Effect::TypeName(parameter.type), Number(parameter.defaultValue).c_str(),
                    instance.DisplayText(parameter.index).c_str());
    }
}

// The plugin binary on the clock the options ask for. A binary whose clock
// the tool cannot set can still be drawn on the machine's.
Effect LoadEffect(const Options& options)
{
    const std::string path = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
    try {
        return Effect(path, ClockFor(options));
    } catch (const ClockImportError& error) {
        throw HostError(std::string(error.what()) + "; --realtime draws it on the machine's clock");
    }
}

int Run(const Options& options)
{
    // Everything that can be checked without GL is checked first.
    const Effect effect = LoadEffect(options);
    std::vector<Setting> settings;
    for (const Options::Setting& setting : options.settings)
        settings.emplace_back(effect.Resolve(setting.key), setting);
    if (options.mode == Options::Mode::Sweep)
        effect.Resolve(options.sweep.key);

    const bool drawsInput = options.mode == Options::Mode::Still ||
                            options.mode == Options::Mode::Frames ||
                            options.mode == Options::Mode::Sweep;
    PngFile file;
    if (drawsInput && !options.input.empty())
        file = LoadPng(options.input);

    // Decoded once the context can say how large a texture may be, so that
    // a picture too large is refused before its pixels are allocated.
    GLContext context;
    Image input;
    if (drawsInput)
        input = options.input.empty() ? TestCard::Make() : DecodePng(file, LargestTexture());
    file = PngFile();

    switch (options.mode) {
    case Options::Mode::Still:
        CheckSize(input.width, input.height, "the input");
        RenderStill(effect, options, settings, input);
        break;
    case Options::Mode::Frames:
        CheckSize(input.width, input.height, "the input");
        RenderFrames(effect, options, settings, input);
        break;
    case Options::Mode::Sweep:
        CheckSize(input.width, input.height, "the input");
        RenderSweep(effect, options, settings, input);
        break;
    case Options::Mode::Raw:
        CheckSize(options.rawWidth, options.rawHeight, "the --raw size");
        RenderRaw(effect, options, settings);
        break;
    case Options::Mode::List:
        List(effect, options, settings);
        break;
    case Options::Mode::Help:
    case Options::Mode::Version:
        break;
    }
    return 0;
}

// One line on standard error, whatever the message holds.
void Report(const char* message)
{
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "frayline-render: %s\n", line.c_str());
}

int Main(int argc, char** argv)
{
    try {
        const Options options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (options.mode == Options::Mode::Help) {
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        }
        if (options.mode == Options::Mode::Version) {
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        }
        return Run(options);
    } catch (const UsageError& error) {
        Report(error.what());
        return 2;
    } catch (const Interrupted&) {
        return 1;  // main ends the tool by its signal
    } catch (const std::bad_alloc&) {
        Report("out of memory");
        return 1;
    } catch (const std::exception& error) {
        // An error that a signal caused (an interrupted call) is no news.
        if (!Interruption::Signal())
            Report(error.what());
        return 1;
    }
}

}  // namespace
}  // namespace frayline

int main(int argc, char** argv)
{
    using namespace frayline;
    StandardStreams::Reserve();
    // A closed output pipe is an answer from write(), not a signal that
    // ends the program half-way through a frame.
    std::signal(SIGPIPE, SIG_IGN);
    Interruption::Install();
    const int status = Main(argc, argv);
    Interruption::Uninstall();
    // However the work ended, a signal ends the tool by that signal.
    if (Interruption::Signal())
        Interruption::Finish();
    return status;
}
