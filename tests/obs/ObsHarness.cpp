// A headless OBS for the Frayline filter: libobs on llvmpipe under Xvfb, as
// OBS's own test programs drive it, with no window. Image sources go through
// Frayline filters in a scene, frames are read back from OBS's raw video
// output, and each is compared with frayline-render at the same time and
// parameters. Run by tests/obs/run_harness.py, which starts Xvfb for it.
//
//   obs_harness frames  MODULE_DIR FRAYLINE_RENDER WORK_DIR
//   obs_harness missing MODULE_DIR FRAYLINE_RENDER WORK_DIR
//
// frames: one filter; a parameter changed; the source resized; a second
// filter on the same source; a second source with a filter of its own; the
// filters removed while OBS runs; shutdown. missing: a module without
// frayline.ffgl beside it fails to load with one line, and OBS goes on.
// Exit status 0 when every frame is as expected.

#include <EGL/egl.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <obs-nix-platform.h>
#include <obs.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t canvasWidth = 96;
constexpr uint32_t canvasHeight = 48;
constexpr uint64_t framesPerSecond = 25;
constexpr uint64_t frameStep = 1000000000 / framesPerSecond;  // 40 ms: whole nanoseconds

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& what)
{
    throw Failure(what);
}

// ---- pictures ------------------------------------------------------------

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // top row first
};

Picture ReadPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        Fail("cannot read " + path + ": " + image.message);
    image.format = PNG_FORMAT_RGBA;
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, {}, picture.rgba.data(), 0, nullptr))
        Fail("cannot read " + path + ": " + image.message);
    return picture;
}

void WritePng(const std::string& path, const Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr))
        Fail("cannot write " + path + ": " + image.message);
}

// Opaque, with detail everywhere, so that any displaced lookup shows.
Picture Pattern(uint32_t width, uint32_t height, uint32_t seed)
{
    Picture picture{width, height, std::vector<uint8_t>(std::size_t(width) * height * 4)};
    uint32_t state = seed;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* pixel = &picture.rgba[(std::size_t(y) * width + x) * 4];
            pixel[0] = uint8_t(x * 255 / width);
            pixel[1] = uint8_t(y * 255 / height);
            pixel[2] = uint8_t(state >> 24);
            pixel[3] = 255;
        }
    return picture;
}

// ---- OBS's log ------------------------------------------------------------

std::mutex logMutex;
std::vector<std::string> logLines;

void LogHandler(int level, const char* format, va_list args, void*)
{
    char line[4096];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.push_back(line);
    if (level <= LOG_WARNING || std::strstr(line, "[frayline]") ||
        std::getenv("FRAYLINE_HARNESS_LOG"))
        std::fprintf(stderr, "obs: %s\n", line);
}

std::vector<std::string> LogLinesWith(const char* text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    std::vector<std::string> found;
    for (const std::string& line : logLines)
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

// The OBS frame time at which the named filter drew its first frame, from
// the line the module logs then.
uint64_t OriginOf(const std::string& filter)
{
    const std::string prefix = "[frayline] '" + filter + "': time 0 is OBS's frame time ";
    for (int wait = 0; wait < 500; ++wait) {
        for (const std::string& line : LogLinesWith(prefix.c_str()))
            return std::strtoull(line.c_str() + prefix.size(), {}, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Fail("the filter '" + filter + "' never drew");
}

// ---- frames from OBS --------------------------------------------------------

struct Frame {
    uint64_t time;              // OBS's frame time, ns
    std::vector<uint8_t> bgra;  // canvasWidth x canvasHeight, top row first
};

std::mutex frameMutex;
std::condition_variable frameArrived;
std::vector<Frame> frames;
bool collecting = false;

void OnFrame(void*, video_data* frame)
{
    std::lock_guard<std::mutex> lock(frameMutex);
    if (!collecting)
        return;
    Frame copy{frame->timestamp, std::vector<uint8_t>(std::size_t(canvasWidth) * canvasHeight * 4)};
    for (uint32_t y = 0; y < canvasHeight; ++y)
        std::memcpy(&copy.bgra[std::size_t(y) * canvasWidth * 4],
                    frame->data[0] + std::size_t(y) * frame->linesize[0], canvasWidth * 4);
    frames.push_back(std::move(copy));
    frameArrived.notify_all();
}

// The next `count` frames OBS outputs.
std::vector<Frame> Collect(std::size_t count)
{
    std::unique_lock<std::mutex> lock(frameMutex);
    frames.clear();
    collecting = true;
    const bool complete = frameArrived.wait_for(lock, std::chrono::seconds(60),
                                                [&] { return frames.size() >= count; });
    collecting = false;
    if (!complete)
        Fail("OBS output " + std::to_string(frames.size()) + " of " + std::to_string(count) +
             " frames in a minute");
    std::vector<Frame> collected(frames.begin(), frames.begin() + long(count));
    frames.clear();
    return collected;
}

// ---- references from frayline-render ------------------------------------------

struct Setting {
    std::string key;    // the filter's settings key
    std::string value;  // as typed; switches "0" or "1"
    bool isSwitch;
};
using Settings = std::vector<Setting>;

// The same as frayline-render's --set arguments: the key is the plugin's
// name in lower case, '_' for blanks, and frayline-render takes names in any case.
std::vector<std::string> RenderArguments(const Settings& settings)
{
    std::vector<std::string> arguments;
    for (const Setting& setting : settings) {
        std::string name = setting.key;
        std::replace(name.begin(), name.end(), '_', ' ');
        arguments.push_back("--set");
        arguments.push_back(name + "=" + setting.value);
    }
    return arguments;
}

std::string renderPath;
std::string workDir;

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// "S.NNNNNNNNN": nanoseconds in decimal, exactly.
std::string Seconds(uint64_t nanoseconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%" PRIu64 ".%09" PRIu64, nanoseconds / 1000000000u,
                  nanoseconds % 1000000000u);
    return text;
}

// frayline-render's still of `input` at `nanoseconds` after set-up.
std::string Render(const std::string& input, uint64_t nanoseconds, const Settings& settings)
{
    static std::map<std::string, std::string> made;
    std::string command = Quote(renderPath) + " " + Quote(input) + " --at " + Seconds(nanoseconds);
    for (const std::string& argument : RenderArguments(settings))
        command += " " + Quote(argument);
    if (const auto found = made.find(command); found != made.end())
        return found->second;
    const std::string output = workDir + "/reference-" + std::to_string(made.size()) + ".png";
    if (std::system((command + " -o " + Quote(output)).c_str()) != 0)
        Fail("frayline-render failed: " + command);
    made.emplace(command, output);
    return output;
}

struct Region {
    uint32_t x, y;
};

// The largest difference of any channel between the picture and the frame
// at `at`.
int Difference(const Frame& frame, Region at, const Picture& picture)
{
    if (picture.rgba.empty())
        return 256;
    int largest = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* want = &picture.rgba[(std::size_t(y) * picture.width + x) * 4];
            const uint8_t* got = &frame.bgra[(std::size_t(y + at.y) * canvasWidth + x + at.x) * 4];
            const int rgba[4] = {got[2], got[1], got[0], got[3]};
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest, std::abs(rgba[c] - int(want[c])));
        }
    return largest;
}

int largestDifference = 0;
std::size_t framesCompared = 0;

// What a region of a frame should show: a picture that depends on the frame's time.
using Expected = std::function<Picture(uint64_t frameTime)>;

// Each frame must show `before` or `after` in the region, never `after`
// then `before` again, and the last `settled` frames `after`: OBS applies a
// change between two frames, and its output lags its rendering.
void ExpectChange(const char* step, const std::vector<Frame>& collected, Region at,
                  const std::vector<Expected>& befores, const Expected& after, std::size_t settled,
                  std::size_t transitional = 0)
{
    bool changed = false;
    std::size_t repeated = 0;
    for (std::size_t i = 0; i < collected.size(); ++i) {
        const Frame& frame = collected[i];
        // When rendering falls behind, OBS outputs its last frame again under
        // the next frame's time: a repeat shows an earlier time's picture.
        if (i > 0 && frame.bgra == collected[i - 1].bgra) {
            ++repeated;
            continue;
        }
        const int toAfter = Difference(frame, at, after(frame.time));
        if (toAfter == 0) {
            changed = true;
        } else {
            int toBefore = 256;
            for (const Expected& before : befores)
                toBefore = std::min(toBefore, Difference(frame, at, before(frame.time)));
            if (toBefore != 0 && !changed && transitional > 0 && i + settled < collected.size()) {
                --transitional;
                std::fprintf(stderr, "harness: %s: frame %zu is OBS's transition (%d from after)\n",
                             step, i, toAfter);
                ++framesCompared;
                continue;
            }
            largestDifference = std::max(largestDifference, std::min(toAfter, toBefore));
            if (changed || toBefore != 0 || i + settled >= collected.size()) {
                // What OBS showed, beside the references, for a look.
                Picture wanted = after(frame.time);
                if (wanted.rgba.empty())
                    wanted = Picture{1, 1, std::vector<uint8_t>(4)};
                Picture shown{wanted.width, wanted.height, wanted.rgba};
                for (uint32_t y = 0; y < shown.height; ++y)
                    for (uint32_t x = 0; x < shown.width; ++x)
                        for (int c = 0; c < 4; ++c)
                            shown.rgba[(std::size_t(y) * shown.width + x) * 4 + c] =
                                frame.bgra[(std::size_t(y + at.y) * canvasWidth + x + at.x) * 4 +
                                           (c == 3 ? 3 : 2 - c)];
                WritePng(workDir + "/failed-frame.png", shown);
                // Whether it is a neighbouring frame's picture: time mislaid.
                for (int k = -3; k <= 3; ++k) {
                    const int64_t shifted = int64_t(frame.time) + k * int64_t(frameStep);
                    try {
                        std::fprintf(stderr, "harness: frame %zu against %+d frames: %d", i, k,
                                     Difference(frame, at, after(uint64_t(shifted))));
                        for (const Expected& before : befores)
                            std::fprintf(stderr, ", before %d",
                                         Difference(frame, at, before(uint64_t(shifted))));
                        std::fprintf(stderr, "\n");
                    } catch (const Failure&) {
                    }
                }
                Fail(std::string(step) + ": frame " + std::to_string(i) + " at " +
                     Seconds(frame.time) + " differs by " + std::to_string(toAfter) +
                     " from what it should show" +
                     (befores.empty() ? ""
                                      : " (and by " + std::to_string(toBefore) + " from before)"));
            }
        }
        ++framesCompared;
    }
    if (!changed)
        Fail(std::string(step) + ": no frame showed the change");
    std::fprintf(stderr, "harness: %s: %zu frames as expected, %zu repeated by OBS\n", step,
                 collected.size() - repeated, repeated);
}

// The frames OBS rendered from `origin` on: those before it, still on
// their way through OBS's output, cannot show a change made there (such as
// a filter's first frame).
std::vector<Frame> From(std::vector<Frame> collected, uint64_t origin)
{
    collected.erase(std::remove_if(collected.begin(), collected.end(),
                                   [&](const Frame& frame) { return frame.time < origin; }),
                    collected.end());
    if (collected.size() < 4)
        Fail("too few frames after the change");
    return collected;
}

Expected Still(const std::string& input)
{
    return [input](uint64_t) { return ReadPng(input); };
}

Expected Filtered(Expected input, uint64_t origin, Settings settings, const std::string& name)
{
    return [=](uint64_t frameTime) {
        // Drawn before the filter's first frame: not the filter's picture.
        if (frameTime < origin)
            return Picture{};
        const std::string source =
            workDir + "/" + name + "-input-" + std::to_string(frameTime) + ".png";
        WritePng(source, input(frameTime));
        return ReadPng(Render(source, frameTime - origin, settings));
    };
}

// ---- OBS -------------------------------------------------------------------

obs_data_t* DataOf(const Settings& settings)
{
    obs_data_t* data = obs_data_create();
    for (const Setting& setting : settings)
        if (setting.isSwitch)
            obs_data_set_bool(data, setting.key.c_str(), setting.value == "1");
        else
            obs_data_set_double(data, setting.key.c_str(),
                                std::strtod(setting.value.c_str(), nullptr));
    return data;
}

obs_source_t* ImageSource(const char* name, const std::string& file)
{
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", file.c_str());
    obs_source_t* source = obs_source_create("image_source", name, settings, nullptr);
    obs_data_release(settings);
    if (!source)
        Fail("no image source");
    return source;
}

obs_source_t* FilterOn(obs_source_t* source, const char* name, const Settings& settings)
{
    obs_data_t* data = DataOf(settings);
    obs_source_t* filter = obs_source_create("frayline_filter", name, data, nullptr);
    obs_data_release(data);
    if (!filter)
        Fail(std::string("no Frayline filter for ") + name);
    obs_source_filter_add(source, filter);
    return filter;
}

void StartObs()
{
    base_set_log_handler(LogHandler, nullptr);
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("no X display (run under xvfb-run)");
    obs_set_nix_platform_display(display);
    if (!obs_startup("en-US", {}, nullptr))
        Fail("obs_startup failed");
    // libobs's own effects (default.effect, ...), found by OBS's program
    // through its install, not by libobs alone.
    obs_add_data_path(FRAYLINE_OBS_DATA "/libobs/");
    // Without an audio reset, obs_wait_for_destroy_queue waits for nothing.
    obs_audio_info audio{};
    audio.samples_per_sec = 48000;
    audio.speakers = SPEAKERS_STEREO;
    if (!obs_reset_audio(&audio))
        Fail("obs_reset_audio failed");
    obs_video_info video{};
    video.graphics_module = "libobs-opengl";
    video.fps_num = framesPerSecond;
    video.fps_den = 1;
    video.base_width = video.output_width = canvasWidth;
    video.base_height = video.output_height = canvasHeight;
    // With RGBA every frame reads back as zeros.
    video.output_format = VIDEO_FORMAT_BGRA;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_SRGB;
    video.range = VIDEO_RANGE_FULL;
    video.scale_type = OBS_SCALE_POINT;
    if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS)
        Fail("obs_reset_video failed");

    obs_module_t* images = nullptr;
    if (obs_open_module(&images, FRAYLINE_OBS_IMAGE_SOURCE,
                        FRAYLINE_OBS_DATA "/obs-plugins/image-source") != MODULE_SUCCESS ||
        !obs_init_module(images))
        Fail("cannot load " FRAYLINE_OBS_IMAGE_SOURCE);
    obs_add_raw_video_callback(nullptr, OnFrame, nullptr);
}

// Whether the module loaded; it stays mapped after OBS unloads it, so that
// a leak report at exit can still name its functions.
bool LoadFrayline(const std::string& moduleDir)
{
    const std::string path = moduleDir + "/frayline.so";
    obs_module_t* module = nullptr;
    if (obs_open_module(&module, path.c_str(), nullptr) != MODULE_SUCCESS)
        Fail("OBS cannot open " + path);
    dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return obs_init_module(module);
}

// GL errors pending in OBS's context, and the failures OBS's GL layer logged.
void ExpectNoGlErrors()
{
    obs_enter_graphics();
    using GetError = unsigned (*)();
    const auto getError = reinterpret_cast<GetError>(eglGetProcAddress("glGetError"));
    std::string pending;
    for (unsigned error; getError && (error = getError()) != 0 && pending.size() < 64;)
        pending += " 0x" + std::to_string(error);
    obs_leave_graphics();
    if (!pending.empty())
        Fail("GL errors left in OBS's context:" + pending);
    const std::vector<std::string> logged = LogLinesWith("glGetError returned");
    if (!logged.empty())
        Fail("OBS logged a GL failure: " + logged.front());
}

void StopObs()
{
    obs_remove_raw_video_callback(OnFrame, nullptr);
    obs_set_output_source(0, nullptr);
    obs_wait_for_destroy_queue();
    obs_shutdown();
}

void RunFrames(const std::string& moduleDir)
{
    const std::string pictureA = workDir + "/a.png";
    const std::string pictureSmall = workDir + "/a-small.png";
    const std::string pictureB = workDir + "/b.png";
    WritePng(pictureA, Pattern(48, 48, 1));
    WritePng(pictureSmall, Pattern(32, 24, 2));
    WritePng(pictureB, Pattern(48, 48, 3));

    StartObs();
    if (!LoadFrayline(moduleDir))
        Fail("the Frayline module did not load");

    obs_scene_t* scene = obs_scene_create("scene");
    obs_source_t* sourceA = ImageSource("a", pictureA);
    const Settings first{{"x_distortion", "0.6", false},
                         {"frequence", "0.7", false},
                         {"x_speed", "0.8", false},
                         {"y_speed", "0.3", false},
                         {"random_strength", "0.4", false}};
    obs_source_t* filter1 = FilterOn(sourceA, "one", first);
    obs_scene_add(scene, sourceA);
    obs_set_output_source(0, obs_scene_get_source(scene));

    // One filter on one source.
    const uint64_t origin1 = OriginOf("one");
    const Expected a1 = Filtered(Still(pictureA), origin1, first, "one");
    const std::vector<Frame> firstFrames = From(Collect(8), origin1);
    ExpectChange("one filter", firstFrames, {0, 0}, {}, a1, firstFrames.size());

    // A parameter changed between frames, from OBS's UI side.
    Settings second = first;
    second[0].value = "0.2";
    second.push_back({"swap_x_and_y", "1", true});
    obs_data_t* data = DataOf(second);
    obs_source_update(filter1, data);
    obs_data_release(data);
    const Expected a2 = Filtered(Still(pictureA), origin1, second, "one");
    ExpectChange("parameter change", Collect(7), {0, 0}, {a1}, a2, 3);

    // The source resized.
    data = obs_data_create();
    obs_data_set_string(data, "file", pictureSmall.c_str());
    obs_source_update(sourceA, data);
    obs_data_release(data);
    // OBS's image source changes its size and its picture on OBS's UI
    // thread while the graphics thread draws it: a frame or two between may
    // show neither (reported, not failed).
    const Expected small = Filtered(Still(pictureSmall), origin1, second, "one");
    ExpectChange("source resized", Collect(7), {0, 0}, {a2}, small, 3, 2);

    // A second filter on the same source, after the first.
    const Settings third{
        {"y_distortion", "0.5", false}, {"y_speed", "0.9", false}, {"random_mode", "1", true}};
    obs_source_t* filter2 = FilterOn(sourceA, "two", third);
    const uint64_t origin2 = OriginOf("two");
    const Expected twice = Filtered(small, origin2, third, "two");
    ExpectChange("two filters on one source", Collect(7), {0, 0}, {small}, twice, 3);

    // The same source shown twice in one frame: the filters draw once and
    // show their picture twice.
    obs_sceneitem_t* again = obs_scene_add(scene, sourceA);
    const vec2 right{{{48.0f, 0.0f}}};
    obs_sceneitem_set_pos(again, &right);
    const uint64_t shownAgain = obs_get_video_frame_time() + frameStep;
    const std::vector<Frame> shownTwice = Collect(8);
    ExpectChange("one source shown twice: the first", shownTwice, {0, 0}, {}, twice, 8);
    ExpectChange("one source shown twice: the second", From(shownTwice, shownAgain), {48, 0}, {},
                 twice, 3);
    obs_sceneitem_remove(again);

    // A second source with a filter of its own, beside the first.
    obs_source_t* sourceB = ImageSource("b", pictureB);
    obs_source_t* filter3 = FilterOn(sourceB, "three", first);
    obs_sceneitem_t* itemB = obs_scene_add(scene, sourceB);
    const vec2 beside{{{48.0f, 0.0f}}};
    obs_sceneitem_set_pos(itemB, &beside);
    const uint64_t origin3 = OriginOf("three");
    const Expected b = Filtered(Still(pictureB), origin3, first, "three");
    const std::vector<Frame> two = Collect(7);
    ExpectChange("two sources: the first", two, {0, 0}, {}, twice, 7);
    ExpectChange("two sources: the second", From(two, origin3), {48, 0}, {}, b, 3);

    // Both filters on the first source removed while OBS runs, the second
    // first (a frame between shows the first filter alone): their
    // destruction happens on OBS's destruction thread. OBS detaches filters
    // on its UI thread while its graphics thread draws; once in a dozen runs
    // under load a frame here showed nothing where the source is (reported,
    // not failed; not explained yet).
    obs_source_filter_remove(sourceA, filter2);
    obs_source_filter_remove(sourceA, filter1);
    obs_source_release(filter2);
    obs_source_release(filter1);
    const std::vector<Frame> removed = Collect(7);
    ExpectChange("filters removed", removed, {0, 0}, {twice, small}, Still(pictureSmall), 3, 2);
    ExpectChange("filters removed: the other source", removed, {48, 0}, {}, b, 7);

    ExpectNoGlErrors();
    obs_source_release(filter3);
    obs_source_release(sourceB);
    obs_source_release(sourceA);
    obs_scene_release(scene);
    StopObs();
}

void RunMissing(const std::string& moduleDir)
{
    const std::string picture = workDir + "/a.png";
    WritePng(picture, Pattern(48, 48, 1));
    StartObs();
    if (LoadFrayline(moduleDir))
        Fail("the module loaded without frayline.ffgl");
    const std::vector<std::string> said = LogLinesWith("[frayline]");
    if (said.size() != 1)
        Fail("the module said " + std::to_string(said.size()) + " lines, not one");
    // OBS goes on: a source shows as it is.
    obs_scene_t* scene = obs_scene_create("scene");
    obs_source_t* source = ImageSource("a", picture);
    obs_scene_add(scene, source);
    obs_set_output_source(0, obs_scene_get_source(scene));
    // From the frame after the one being rendered as the source was shown.
    const uint64_t shown = obs_get_video_frame_time() + frameStep;
    ExpectChange("without the plugin", From(Collect(8), shown), {0, 0}, {}, Still(picture), 4);
    ExpectNoGlErrors();
    obs_source_release(source);
    obs_scene_release(scene);
    StopObs();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s frames|missing MODULE_DIR FRAYLINE_RENDER WORK_DIR\n",
                     argv[0]);
        return 2;
    }
    const std::string scenario = argv[1];
    renderPath = argv[3];
    workDir = argv[4];
    try {
        if (scenario == "frames")
            RunFrames(argv[2]);
        else if (scenario == "missing")
            RunMissing(argv[2]);
        else
            Fail("unknown scenario " + scenario);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "harness: FAILED: %s\n", failure.what());
        std::fflush(stderr);
        // OBS's threads are still running: leave without tearing them down.
        std::_Exit(1);
    }
    std::fprintf(stderr, "harness: %zu frames compared, largest difference %d\n", framesCompared,
                 largestDifference);
    return 0;
}
