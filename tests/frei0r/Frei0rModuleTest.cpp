// The frei0r module as clients load it: its parameters, values, frames
// against the plugin driven through host/ directly at the same times,
// instances on several threads, and its failures.

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

}  // namespace
}  // namespace frayline
