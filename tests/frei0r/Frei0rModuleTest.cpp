// The frei0r module as clients load it: its parameters, values, frames
// against the plugin driven through host/ directly at the same times,
// instances on several threads, and its failures.

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define FRAYLINE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define FRAYLINE_LSAN 1
#endif
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Frei0rModule.h"
#include "HostReference.h"
#include "host/GLContext.h"
#include "host/PluginLibrary.h"

namespace frayline {
namespace {

namespace fs = std::filesystem;

constexpr double Fps = 25.0;

// Drift on in both directions, every main parameter off its default.
const std::vector<std::pair<uint32_t, float>> driftSettings = {
    {0, 0.4f}, {1, 0.2f}, {2, 0.3f}, {3, 0.6f}, {4, 0.35f}, {5, 0.45f}, {6, 0.8f}, {7, 0.3f},
};

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A picture with detail everywhere, so a wrong lookup shows.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t seed)
{
    std::vector<uint8_t> frame(std::size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &frame[(std::size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 5 + seed * 3);
            p[2] = uint8_t((x ^ y) * 3);
            p[3] = 255;
        }
    return frame;
}

// What frayline-render --raw draws of `count` copies of `picture`, frame k
// at k / Fps: what the module's frames must equal.
std::vector<std::vector<uint8_t>> Rendered(uint32_t width, uint32_t height,
                                           const std::vector<std::pair<uint32_t, float>>& settings,
                                           const std::vector<uint8_t>& picture, int count)
{
    const fs::path folder =
        fs::temp_directory_path() /
        ("frayline-rendered-" + std::to_string(getpid()) + "-" +
         std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id())));
    fs::create_directories(folder);
    {
        std::ofstream in(folder / "in.rgba", std::ios::binary);
        for (int k = 0; k < count; ++k)
            in.write(reinterpret_cast<const char*>(picture.data()),
                     std::streamsize(picture.size()));
    }
    std::string command = std::string("'") + FRAYLINE_RENDER_PATH + "' --plugin '" +
                          FRAYLINE_PLUGIN_PATH + "' -q --fps " + std::to_string(int(Fps)) +
                          " --raw " + std::to_string(width) + "x" + std::to_string(height);
    for (const auto& [index, value] : settings) {
        char set[64];
        std::snprintf(set, sizeof set, " --set %u=%.9g", index, double(value));
        command += set;
    }
    command +=
        " <'" + (folder / "in.rgba").string() + "' >'" + (folder / "out.rgba").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream out(folder / "out.rgba", std::ios::binary);
    const std::vector<uint8_t> all((std::istreambuf_iterator<char>(out)),
                                   std::istreambuf_iterator<char>());
    fs::remove_all(folder);
    std::vector<std::vector<uint8_t>> frames;
    for (std::size_t at = 0; at + picture.size() <= all.size(); at += picture.size())
        frames.emplace_back(all.begin() + std::ptrdiff_t(at),
                            all.begin() + std::ptrdiff_t(at + picture.size()));
    EXPECT_EQ(frames.size(), std::size_t(count));
    return frames;
}

class ModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module = new Frei0rModule(FRAYLINE_FREI0R_MODULE); }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    struct InstanceDeleter {
        void operator()(void* instance) const { module->destruct(instance); }
    };
    using Instance = std::unique_ptr<void, InstanceDeleter>;

    static Instance Construct(uint32_t width, uint32_t height,
                              const std::vector<std::pair<uint32_t, float>>& settings)
    {
        Instance instance(module->construct(width, height));
        if (instance)
            for (const auto& [index, value] : settings) {
                double sent = value;
                module->set_param_value(instance.get(), &sent, int(index));
            }
        return instance;
    }

    // Frames k = 0 .. count-1 of `picture` at k / Fps through one instance.
    static std::vector<std::vector<uint8_t>>
    Sequence(uint32_t width, uint32_t height,
             const std::vector<std::pair<uint32_t, float>>& settings, uint32_t seed, int count)
    {
        Instance instance = Construct(width, height, settings);
        EXPECT_TRUE(instance);
        std::vector<std::vector<uint8_t>> frames;
        const std::vector<uint8_t> picture = Picture(width, height, seed);
        for (int k = 0; instance && k < count; ++k) {
            std::vector<uint8_t> out(picture.size());
            module->update(instance.get(), k / Fps,
                           reinterpret_cast<const uint32_t*>(picture.data()),
                           reinterpret_cast<uint32_t*>(out.data()));
            frames.push_back(std::move(out));
        }
        return frames;
    }

    // One frame of `picture` at `seconds` through `instance`.
    static std::vector<uint8_t> Draw(void* instance, double seconds,
                                     const std::vector<uint8_t>& picture)
    {
        std::vector<uint8_t> out(picture.size());
        module->update(instance, seconds, reinterpret_cast<const uint32_t*>(picture.data()),
                       reinterpret_cast<uint32_t*>(out.data()));
        return out;
    }

    static Frei0rModule* module;
};
Frei0rModule* ModuleTest::module = nullptr;

TEST_F(ModuleTest, ShowsThePluginsParametersTrimmedAsDoublesAndBools)
{
    f0r_plugin_info_t info{};
    module->get_plugin_info(&info);
    EXPECT_STREQ(info.name, "frayline");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);

    PluginLibrary plugin(FRAYLINE_PLUGIN_PATH);
    ASSERT_EQ(plugin.Initialise(), FF_SUCCESS);
    ASSERT_EQ(info.num_params, int(plugin.NumParameters()));
    EXPECT_EQ(info.num_params, 11);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        module->get_param_info(&param, i);
        const char* field = plugin.ParameterName(uint32_t(i));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(param.name, Trim(std::string(field, strnlen(field, 16)))) << i;
        EXPECT_EQ(param.type, plugin.ParameterType(uint32_t(i)) == FF_TYPE_BOOLEAN
                                  ? F0R_PARAM_BOOL
                                  : F0R_PARAM_DOUBLE)
            << param.name;
        ASSERT_NE(param.explanation, nullptr) << param.name;
        EXPECT_GT(std::strlen(param.explanation), 10u) << param.name;
        EXPECT_EQ(std::strchr(param.explanation, '\n'), nullptr) << param.name;
    }
    plugin.Deinitialise();
}

TEST_F(ModuleTest, ValuesReachThePluginAsSent)
{
    struct Case {
        int index;
        double sent;
        double read;
    };
    // Doubles pass as they come (rounded to the plugin's float), in range or
    // not; bools are on from 0.5, as frei0r defines them.
    const std::vector<Case> cases = {
        {0, 0.3, double(0.3f)}, {4, 0.0, 0.0},  {6, 1.0, 1.0}, {7, 1.7, double(1.7f)},
        {5, -0.25, -0.25},      {8, 1.0, 1.0},  {8, 0.0, 0.0}, {9, 0.7, 1.0},
        {9, 0.49, 0.0},         {10, 0.5, 1.0},
    };
    Instance instance = Construct(16, 16, {});
    ASSERT_TRUE(instance);
    for (const Case& c : cases) {
        double sent = c.sent;
        module->set_param_value(instance.get(), &sent, c.index);
        double read = -1.0;
        module->get_param_value(instance.get(), &read, c.index);
        EXPECT_EQ(read, c.read) << "parameter " << c.index << " sent " << c.sent;
    }
}

TEST_F(ModuleTest, FramesEqualTheHostDrivenDirectlyAtTheSameTimes)
{
    const uint32_t width = 96, height = 64;
    const int count = 12;
    const auto frames = Sequence(width, height, driftSettings, 1, count);
    ASSERT_EQ(frames.size(), std::size_t(count));
    HostReference reference(FRAYLINE_PLUGIN_PATH, width, height, driftSettings);
    const std::vector<uint8_t> picture = Picture(width, height, 1);
    for (int k = 0; k < count; ++k)
        EXPECT_TRUE(frames[k] == reference.Draw(k / Fps, picture)) << "frame " << k;
    // The effect did something: a test that passes on a copy proves nothing.
    EXPECT_NE(frames.back(), picture);
}

// An editor's preview: forwards, a seek back, a seek on, single frames out
// of order, with the values of keyframed parameters set before each frame
// as MLT does. Each frame is the one its time and its values give, whatever
// the instance drew before it.
TEST_F(ModuleTest, SeeksBackAndOnDrawTheSameFrames)
{
    const uint32_t width = 96, height = 64;
    const std::vector<uint8_t> picture = Picture(width, height, 2);
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 4, 5, 12, 13, 1, 9, 0, 7};
    Instance instance = Construct(width, height, driftSettings);
    ASSERT_TRUE(instance);
    HostReference reference(FRAYLINE_PLUGIN_PATH, width, height, driftSettings);
    for (int k : order) {
        const double speedX = 0.2 + 0.05 * k;  // X Speed and X Distortion keyframed
        const double distortionX = 0.3 + 0.02 * k;
        module->set_param_value(instance.get(), const_cast<double*>(&speedX), 6);
        module->set_param_value(instance.get(), const_cast<double*>(&distortionX), 0);
        reference.Set(6, float(speedX));
        reference.Set(0, float(distortionX));
        std::vector<uint8_t> out(picture.size());
        module->update(instance.get(), k / Fps, reinterpret_cast<const uint32_t*>(picture.data()),
                       reinterpret_cast<uint32_t*>(out.data()));
        EXPECT_TRUE(out == reference.Draw(k / Fps, picture)) << "frame " << k;
    }
}

// Frames that come without a usable time are still drawn, evenly: by the
// step between the last two timed frames, or where none came, by the time
// base that ffmpeg's "no timestamp" carries (INT64_MIN x time base x 1000
// ms) when it is one frame. 30 fps, so a step of 1/25 s shows.
TEST_F(ModuleTest, FramesWithoutAUsableTimeAreDrawnAFrameApart)
{
    const uint32_t width = 96, height = 64;
    const std::vector<uint8_t> picture = Picture(width, height, 1);
    const double noTimestamp = -9223372036854775808.0 / 30.0 * 1000.0;
    struct Case {
        const char* name;
        std::vector<double> sent;      // the time of each update
        std::vector<double> expected;  // the time each frame shows
    };
    const Case cases[] = {
        {"none from the start", {noTimestamp, noTimestamp, noTimestamp}, {0.0, 1 / 30.0, 2 / 30.0}},
        {"lost after two, in milliseconds",
         {0.0, 1000 / 30.0, noTimestamp, noTimestamp, 4000 / 30.0},
         {0.0, 1 / 30.0, 2 / 30.0, 3 / 30.0, 4 / 30.0}},
        {"NaN, in seconds",
         {0.0, 1 / 30.0, std::nan(""), std::nan("")},
         {0.0, 1 / 30.0, 2 / 30.0, 3 / 30.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostReference reference(FRAYLINE_PLUGIN_PATH, width, height, driftSettings);
        Instance instance = Construct(width, height, driftSettings);
        ASSERT_TRUE(instance);
        testing::internal::CaptureStderr();
        for (std::size_t k = 0; k < c.sent.size(); ++k) {
            std::vector<uint8_t> out(picture.size());
            module->update(instance.get(), c.sent[k],
                           reinterpret_cast<const uint32_t*>(picture.data()),
                           reinterpret_cast<uint32_t*>(out.data()));
            EXPECT_TRUE(out == reference.Draw(c.expected[k], picture)) << "frame " << k;
        }
        // The unit, and the frames without a time: once each, not a line a frame.
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << said;
    }
}

TEST_F(ModuleTest, AnUpdateInPlaceDrawsTheSame)
{
    const uint32_t width = 48, height = 32;
    Instance a = Construct(width, height, driftSettings);
    Instance b = Construct(width, height, driftSettings);
    ASSERT_TRUE(a && b);
    const std::vector<uint8_t> picture = Picture(width, height, 2);
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> out(picture.size());
        std::vector<uint8_t> inPlace = picture;
        module->update(a.get(), k / Fps, reinterpret_cast<const uint32_t*>(picture.data()),
                       reinterpret_cast<uint32_t*>(out.data()));
        module->update(b.get(), k / Fps, reinterpret_cast<const uint32_t*>(inPlace.data()),
                       reinterpret_cast<uint32_t*>(inPlace.data()));
        EXPECT_EQ(out, inPlace) << "frame " << k;
    }
}

TEST_F(ModuleTest, LeavesTheCallersContextCurrent)
{
    GLContext own;
    const EGLContext mine = eglGetCurrentContext();
    ASSERT_NE(mine, EGL_NO_CONTEXT);
    const auto frames = Sequence(16, 16, driftSettings, 3, 2);
    EXPECT_EQ(eglGetCurrentContext(), mine);
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    Sequence(16, 16, driftSettings, 3, 2);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

// Several instances of several sizes, each on a thread of its own, at the
// same time: each draws exactly what it draws alone. (Run under
// ThreadSanitizer by the linux-x64-tsan preset.)
TEST_F(ModuleTest, InstancesOnSeveralThreadsDrawWhatOneThreadDraws)
{
    struct Job {
        uint32_t width, height, seed;
        std::vector<std::pair<uint32_t, float>> settings;
    };
    std::vector<Job> jobs = {
        {64, 48, 1, driftSettings},
        {40, 40, 2, {{6, 0.1f}, {7, 0.9f}, {0, 0.7f}, {1, 0.5f}}},
        {80, 24, 3, {{8, 1.0f}, {6, 0.9f}, {2, 0.8f}, {1, 0.3f}}},
        {32, 56, 4, {{9, 1.0f}, {10, 1.0f}, {7, 0.7f}, {1, 0.4f}}},
    };
    const int count = 6;
    std::vector<std::vector<std::vector<uint8_t>>> alone;
    for (const Job& job : jobs)
        alone.push_back(Sequence(job.width, job.height, job.settings, job.seed, count));

    std::vector<std::vector<std::vector<uint8_t>>> together(jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        threads.emplace_back([&, i] {
            together[i] =
                Sequence(jobs[i].width, jobs[i].height, jobs[i].settings, jobs[i].seed, count);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ASSERT_EQ(together[i].size(), std::size_t(count)) << "instance " << i;
        for (int k = 0; k < count; ++k)
            EXPECT_TRUE(together[i][k] == alone[i][k]) << "instance " << i << " frame " << k;
    }
}

TEST_F(ModuleTest, AnEmptySizeGivesNullAndOneLine)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(module->construct(0, 0), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("frayline: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// EGL's device platform, the fallback for drivers without a surfaceless
// one, forced on Mesa's software device: the same frames.
TEST_F(ModuleTest, TheDevicePlatformDrawsTheSameFrames)
{
    GLContext::Request device;
    device.eglPlatform = EGL_PLATFORM_DEVICE_EXT;
    {
        GLContext context(device);
        EXPECT_STREQ(context.Platform(), "device");
        EXPECT_FALSE(context.Renderer().empty());
    }
    const auto surfaceless = Sequence(48, 32, driftSettings, 5, 3);
    setenv("FRAYLINE_EGL_PLATFORM", "device", 1);
    const auto onDevice = Sequence(48, 32, driftSettings, 5, 3);
    unsetenv("FRAYLINE_EGL_PLATFORM");
    ASSERT_EQ(onDevice.size(), surfaceless.size());
    for (std::size_t k = 0; k < surfaceless.size(); ++k)
        EXPECT_TRUE(onDevice[k] == surfaceless[k]) << "frame " << k;
}

// A client that inits and deinits again while an instance lives (MLT's
// metadata query, a second ffmpeg filter): the instance keeps drawing, and
// a new one after it draws the same. Run under ASan by linux-x64-asan.
TEST_F(ModuleTest, InitAndDeinitWhileAnInstanceLivesLeaveItDrawing)
{
    const uint32_t width = 64, height = 48;
    const std::vector<uint8_t> picture = Picture(width, height, 6);
    const auto expected = Rendered(width, height, driftSettings, picture, 4);
    ASSERT_EQ(expected.size(), 4u);
    Instance first = Construct(width, height, driftSettings);
    ASSERT_TRUE(first);
    EXPECT_TRUE(Draw(first.get(), 0.0, picture) == expected[0]);
    module->init();
    module->deinit();
    module->deinit();  // no init outstanding: only the instance holds the plugin
    EXPECT_TRUE(Draw(first.get(), 1 / Fps, picture) == expected[1]);
    module->init();  // as the fixture had it
    Instance second = Construct(width, height, driftSettings);
    ASSERT_TRUE(second);
    EXPECT_TRUE(Draw(first.get(), 2 / Fps, picture) == expected[2]);
    EXPECT_TRUE(Draw(second.get(), 3 / Fps, picture) == expected[3]);
    first.reset();
    EXPECT_TRUE(Draw(second.get(), 3 / Fps, picture) == expected[3]);
}

// A client drawing with GLES on its own EGL context (mpv, a compositor):
// after every call its context is current and GLES bound, as before, and
// the module still draws.
TEST_F(ModuleTest, TheCallersGlesContextAndBoundApiStayAsTheyWere)
{
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_NE(display, EGL_NO_DISPLAY);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    ASSERT_TRUE(eglChooseConfig(display, configAttributes, &config, 1, &configs) && configs > 0);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext mine = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    ASSERT_NE(mine, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, mine));
    auto expectMine = [&](const char* after) {
        EXPECT_EQ(eglGetCurrentContext(), mine) << after;
        EXPECT_EQ(eglGetCurrentDisplay(), display) << after;
        EXPECT_EQ(eglQueryAPI(), EGLenum(EGL_OPENGL_ES_API)) << after;
    };

    const uint32_t width = 48, height = 32;
    const std::vector<uint8_t> picture = Picture(width, height, 7);
    const auto expected = Rendered(width, height, driftSettings, picture, 3);
    {
        Instance instance = Construct(width, height, driftSettings);
        ASSERT_TRUE(instance);
        expectMine("construct");
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(Draw(instance.get(), k / Fps, picture) == expected[std::size_t(k)])
                << "frame " << k;
            expectMine("update");
        }
    }
    expectMine("destruct");
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, mine);
    eglBindAPI(EGL_OPENGL_API);
}

// One instance called from two threads at once (MLT's threads=2): the calls
// take turns, and every frame is the one for its time.
TEST_F(ModuleTest, OneInstanceFromTwoThreadsDrawsEveryFrameRight)
{
    const uint32_t width = 48, height = 32;
    const int count = 8;
    const std::vector<uint8_t> picture = Picture(width, height, 8);
    const auto expected = Rendered(width, height, driftSettings, picture, count);
    Instance instance = Construct(width, height, driftSettings);
    ASSERT_TRUE(instance);
    std::vector<std::vector<uint8_t>> frames(count);
    auto drawEvery = [&](int first) {
        for (int k = first; k < count; k += 2)
            frames[std::size_t(k)] = Draw(instance.get(), k / Fps, picture);
    };
    std::thread even(drawEvery, 0), odd(drawEvery, 1);
    even.join();
    odd.join();
    for (int k = 0; k < count; ++k)
        EXPECT_TRUE(frames[std::size_t(k)] == expected[std::size_t(k)]) << "frame " << k;
}

// Values a float cannot hold never reach the plugin: the last good value
// stays, and one line per parameter says so.
TEST_F(ModuleTest, ValuesAFloatCannotHoldKeepTheLastGoodValue)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> bad = {std::nan(""), inf, -inf, 1e40, -1e40};
    Instance instance = Construct(16, 16, {});
    ASSERT_TRUE(instance);
    struct Case {
        int index;
        double good;
        double read;
    };
    const Case cases[] = {{6, 0.8, double(0.8f)}, {8, 1.0, 1.0}};
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        double good = c.good;
        module->set_param_value(instance.get(), &good, c.index);
        for (double value : bad) {
            module->set_param_value(instance.get(), &value, c.index);
            double read = -1.0;
            module->get_param_value(instance.get(), &read, c.index);
            EXPECT_EQ(read, c.read) << "parameter " << c.index << " sent " << value;
        }
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

// A NaN speed, then a valid one: the frames after it are right.
TEST_F(ModuleTest, ANanSpeedThenAValidOneDrawsRightAgain)
{
    const uint32_t width = 64, height = 48;
    const std::vector<uint8_t> picture = Picture(width, height, 9);
    const auto expected = Rendered(width, height, driftSettings, picture, 4);
    Instance instance = Construct(width, height, driftSettings);
    ASSERT_TRUE(instance);
    ::testing::internal::CaptureStderr();
    double nan = std::nan("");
    module->set_param_value(instance.get(), &nan, 6);
    Draw(instance.get(), 1 / Fps, picture);
    double speed = 0.8;  // as in driftSettings
    module->set_param_value(instance.get(), &speed, 6);
    ::testing::internal::GetCapturedStderr();
    for (int k = 2; k < 4; ++k)
        EXPECT_TRUE(Draw(instance.get(), k / Fps, picture) == expected[std::size_t(k)])
            << "frame " << k;
}

// Indexes outside the plugin's parameters are refused: nothing set, the
// client's value left alone.
TEST_F(ModuleTest, AParameterIndexOutsideTheTableIsRefused)
{
    Instance instance = Construct(16, 16, {});
    ASSERT_TRUE(instance);
    f0r_plugin_info_t info{};
    module->get_plugin_info(&info);
    std::vector<double> before(std::size_t(info.num_params));
    for (int i = 0; i < info.num_params; ++i)
        module->get_param_value(instance.get(), &before[std::size_t(i)], i);
    for (int index : {info.num_params, info.num_params + 1, -1}) {
        double value = 0.9;
        module->set_param_value(instance.get(), &value, index);
        double read = 123.0;
        module->get_param_value(instance.get(), &read, index);
        EXPECT_EQ(read, 123.0) << "index " << index;
        f0r_param_info_t param{"untouched", 0, "untouched"};
        module->get_param_info(&param, index);
        EXPECT_STREQ(param.name, "untouched") << "index " << index;
    }
    for (int i = 0; i < info.num_params; ++i) {
        double read = -1.0;
        module->get_param_value(instance.get(), &read, i);
        EXPECT_EQ(read, before[std::size_t(i)]) << "parameter " << i;
    }
}

// While failMakeCurrent is set, every eglMakeCurrent in the process fails
// as it does when another thread holds the context (the test executable
// exports this, so the module binds to it).
std::atomic<bool> failMakeCurrent{false};

// A destruct while eglMakeCurrent fails: one line, and the client goes on
// (a destructor that throws aborts it).
TEST_F(ModuleTest, ADestructWhileEglMakeCurrentFailsSaysOneLine)
{
    const uint32_t width = 32, height = 24;
    const std::vector<uint8_t> picture = Picture(width, height, 10);
    const auto expected = Rendered(width, height, driftSettings, picture, 1);
    Instance other = Construct(width, height, driftSettings);
    void* doomed = module->construct(width, height);
    ASSERT_TRUE(other && doomed);
    ::testing::internal::CaptureStderr();
    failMakeCurrent = true;
    module->destruct(doomed);
    failMakeCurrent = false;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("frayline: an instance could not be taken down cleanly: cannot let go "
                        "of the OpenGL context"),
              std::string::npos)
        << said;
    EXPECT_TRUE(Draw(other.get(), 0.0, picture) == expected[0]);
}

// A copy of the module alone in a folder: no plugin beside it.
TEST(ModuleAloneTest, WithoutThePluginConstructGivesNullAndOneLine)
{
    const fs::path folder =
        fs::temp_directory_path() / ("frayline-frei0r-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path copy = folder / "frayline.so";
    fs::copy_file(FRAYLINE_FREI0R_MODULE, copy, fs::copy_options::overwrite_existing);
    {
        Frei0rModule module(copy.string());
        f0r_plugin_info_t info{};
        module.get_plugin_info(&info);
        EXPECT_EQ(info.num_params, 0);
        ::testing::internal::CaptureStderr();
        f0r_instance_t instance = module.construct(64, 48);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(instance, nullptr);
        EXPECT_EQ(
            said.rfind("frayline: plugin not found: " + (folder / "frayline.ffgl").string(), 0), 0u)
            << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // Clients that go on regardless must not crash.
        module.destruct(nullptr);
        double value = 0.5;
        module.set_param_value(nullptr, &value, 0);
        module.get_param_value(nullptr, &value, 0);
        module.update(nullptr, 0.0, nullptr, nullptr);
    }
    fs::remove_all(folder);
}

// The module in a folder of its own, with `plugin` beside it as
// frayline.ffgl (none if empty); removed at the end.
struct ModuleFolder {
    explicit ModuleFolder(const std::string& name)
        : path(fs::temp_directory_path() / (name + "-" + std::to_string(getpid())))
    {
        fs::remove_all(path);
        fs::create_directories(path);
        fs::copy_file(FRAYLINE_FREI0R_MODULE, path / "frayline.so");
    }
    ~ModuleFolder() { fs::remove_all(path); }
    fs::path path;
};

// A plugin beside the module that cannot be loaded, or no GL: construct is
// null and says why in one line; nothing kills the client.
TEST(ModuleAloneTest, WhatCannotWorkIsOneLineAndNoInstance)
{
    std::ifstream original(FRAYLINE_PLUGIN_PATH, std::ios::binary);
    const std::vector<char> plugin((std::istreambuf_iterator<char>(original)),
                                   std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::size_t keep;      // bytes of the plugin beside the module
        const char* platform;  // FRAYLINE_EGL_PLATFORM, or null
        const char* said;      // the start of the line, after "frayline: "
    };
    const Case cases[] = {
        {"cut at 5000", 5000, nullptr, "plugin not found: "},
        {"cut at 50000", 50000, nullptr, "plugin not found: "},
        {"an unknown EGL platform", plugin.size(), "bogus",
         "no EGL display: FRAYLINE_EGL_PLATFORM=bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFolder folder("frayline-frei0r-alone");
        std::ofstream(folder.path / "frayline.ffgl", std::ios::binary)
            .write(plugin.data(), std::streamsize(c.keep));
        if (c.platform)
            setenv("FRAYLINE_EGL_PLATFORM", c.platform, 1);
        ::testing::internal::CaptureStderr();
        f0r_instance_t instance = nullptr;
        {
            Frei0rModule module((folder.path / "frayline.so").string());
            instance = module.construct(32, 24);
            module.destruct(instance);
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        unsetenv("FRAYLINE_EGL_PLATFORM");
        EXPECT_EQ(instance, nullptr);
        EXPECT_EQ(said.rfind(std::string("frayline: ") + c.said, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// A link to the module in a frei0r folder finds the plugin beside the
// module's own file, not beside the link.
TEST(ModuleAloneTest, ALinkToTheModuleFindsThePluginBesideItsTarget)
{
    ModuleFolder target("frayline-frei0r-target");
    fs::copy_file(FRAYLINE_PLUGIN_PATH, target.path / "frayline.ffgl");
    ModuleFolder links("frayline-frei0r-links");
    fs::remove(links.path / "frayline.so");
    fs::create_symlink(target.path / "frayline.so", links.path / "frayline.so");
    Frei0rModule module((links.path / "frayline.so").string());
    f0r_instance_t instance = module.construct(32, 24);
    EXPECT_NE(instance, nullptr);
    module.destruct(instance);
}

// MLT's metadata query can call f0r_init and unload the module without its
// f0r_deinit: the plugin stays loaded, its clock set by a copy of the host
// that is gone. The module loaded again must still make instances that draw
// on the video's time.
TEST(ModuleAloneTest, AModuleUnloadedWithoutDeinitCanBeLoadedAgain)
{
    const uint32_t width = 32, height = 24;
    const std::vector<uint8_t> picture = Picture(width, height, 12);
    const auto expected = Rendered(width, height, driftSettings, picture, 2);
    {
#if defined(FRAYLINE_LSAN)
        // What a client that never calls f0r_deinit leaves held (the loaded
        // plugin) is the process's to free.
        __lsan::ScopedDisabler leftToTheProcess;
#endif
        void* handle = dlopen(FRAYLINE_FREI0R_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        const auto init = reinterpret_cast<int (*)()>(dlsym(handle, "f0r_init"));
        ASSERT_NE(init, nullptr);
        init();
        dlclose(handle);
    }
    Frei0rModule module(FRAYLINE_FREI0R_MODULE);
    f0r_instance_t instance = module.construct(width, height);
    ASSERT_NE(instance, nullptr);
    for (const auto& [index, value] : driftSettings) {
        double sent = value;
        module.set_param_value(instance, &sent, int(index));
    }
    for (int k = 0; k < 2; ++k) {
        std::vector<uint8_t> out(picture.size());
        module.update(instance, k / Fps, reinterpret_cast<const uint32_t*>(picture.data()),
                      reinterpret_cast<uint32_t*>(out.data()));
        EXPECT_TRUE(out == expected[std::size_t(k)]) << "frame " << k;
    }
    module.destruct(instance);
}

// A frame the plugin fails hands the client its input, not its buffer's
// old bytes; one line says why.
TEST(FailingModuleTest, AFailedFrameHandsTheClientItsInput)
{
    const fs::path folder =
        fs::temp_directory_path() / ("frayline-frei0r-failing-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path copy = folder / "frayline.so";
    fs::copy_file(FRAYLINE_FREI0R_MODULE, copy, fs::copy_options::overwrite_existing);
    fs::copy_file(FRAYLINE_FAILING_PLUGIN_PATH, folder / "frayline.ffgl",
                  fs::copy_options::overwrite_existing);
    {
        Frei0rModule module(copy.string());
        const uint32_t width = 32, height = 24;
        f0r_instance_t instance = module.construct(width, height);
        ASSERT_NE(instance, nullptr);
        // The instance's set-up drew the plugin's frame 0: fail the next.
        double failAt = 1.0;
        module.set_param_value(instance, &failAt, 0);
        const std::vector<uint8_t> picture = Picture(width, height, 11);
        std::vector<uint8_t> out(picture.size(), 0xAB);
        ::testing::internal::CaptureStderr();
        module.update(instance, 0.0, reinterpret_cast<const uint32_t*>(picture.data()),
                      reinterpret_cast<uint32_t*>(out.data()));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(out == picture);
        EXPECT_EQ(said.rfind("frayline: ", 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        module.destruct(instance);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace frayline

// The module's eglMakeCurrent, made to fail on demand (see failMakeCurrent).
extern "C" __attribute__((visibility("default"))) EGLBoolean
eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read, EGLContext context)
{
    using MakeCurrent = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
    static const auto real = reinterpret_cast<MakeCurrent>(dlsym(RTLD_NEXT, "eglMakeCurrent"));
    if (frayline::failMakeCurrent)
        return EGL_FALSE;
    return real(display, draw, read, context);
}
