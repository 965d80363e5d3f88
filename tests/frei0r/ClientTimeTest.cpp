// The client's times as the frei0r module takes them: the unit chosen (by
// the caller, by ffmpeg's "no timestamp", by the steps, or by the user),
// untimed frames spaced by the client's own step, and the rows ffmpeg pads.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "frei0r/ClientTime.h"

namespace frayline {
namespace {

// What ffmpeg's frei0r filter sends for a frame with no timestamp, in a
// stream of time base `timeBase`: INT64_MIN x time base x 1000.
double NoTimestamp(double timeBase)
{
    return double(std::numeric_limits<int64_t>::min()) * timeBase * 1000.0;
}

const double nan = std::nan("");

// Code in this test program: a caller the module does not know, as a
// statically linked ffmpeg without exported symbols is.
const void* const unknownCaller = reinterpret_cast<const void*>(&NoTimestamp);

// Code in libavfilter, where ffmpeg's frei0r filter lives.
const void* LibavfilterCaller()
{
    static void* handle = dlopen("libavfilter.so.8", RTLD_LAZY);
    return handle ? dlsym(handle, "avfilter_version") : nullptr;
}

struct Case {
    const char* name;
    TimeUnit forced;
    bool fromLibavfilter;
    std::vector<double> sent;
    std::vector<double> expected;  // seconds
    TimeUnit unit;
    const char* said;  // a piece of the lines said
};

TEST(ClientTimeTest, ChoosesTheUnitAndSpacesUntimedFramesByTheClientsStep)
{
    using U = TimeUnit;
    const double ntsc = 1001.0 / 30000.0;
    const std::vector<Case> cases = {
        {"seconds, from the steps",
         U::Unknown,
         false,
         {0, 0.04, 0.08},
         {0, 0.04, 0.08},
         U::Seconds,
         "first step between frames, 0.04, is at most 1"},
        {"milliseconds from a program of its own (a static ffmpeg), from the steps",
         U::Unknown,
         false,
         {0, 40, 80},
         {0, 0.04, 0.08},
         U::Milliseconds,
         "more than 1"},
        // The first frame has to be drawn before the second tells the unit.
        {"a late start in milliseconds: from the second frame on",
         U::Unknown,
         false,
         {5000, 5040, 5080},
         {5000, 5.04, 5.08},
         U::Milliseconds,
         ""},
        {"libavfilter: milliseconds from the first frame",
         U::Unknown,
         true,
         {1000, 1040},
         {1, 1.04},
         U::Milliseconds,
         "ffmpeg's frei0r filter"},
        {"FRAYLINE_TIME_UNIT over libavfilter",
         U::Seconds,
         true,
         {0, 2, 4},
         {0, 2, 4},
         U::Seconds,
         "(FRAYLINE_TIME_UNIT)"},
        {"FRAYLINE_TIME_UNIT over the steps",
         U::Milliseconds,
         false,
         {0, 0.5, 1},
         {0, 0.0005, 0.001},
         U::Milliseconds,
         "(FRAYLINE_TIME_UNIT)"},
        // ffmpeg copies the frames first: none is ever timed, but the time
        // base is one frame (as after fps=source_fps).
        {"no timestamps, a time base of 1/30 s",
         U::Unknown,
         false,
         {NoTimestamp(1 / 30.0), NoTimestamp(1 / 30.0), NoTimestamp(1 / 30.0)},
         {0, 1 / 30.0, 2 / 30.0},
         U::Milliseconds,
         "the stream's time base, one frame"},
        {"no timestamps, a time base of 1001/30000 s",
         U::Unknown,
         true,
         {NoTimestamp(ntsc), NoTimestamp(ntsc), NoTimestamp(ntsc), NoTimestamp(ntsc)},
         {0, ntsc, 2 * ntsc, 3 * ntsc},
         U::Milliseconds,
         "time base, one frame"},
        // 29.97 fps in MP4's 1/30000: the step of the timed frames carries on.
        {"timestamps lost at 29.97 fps",
         U::Unknown,
         true,
         {0, 1001 / 30.0, NoTimestamp(1 / 30000.0), NoTimestamp(1 / 30000.0), 4004 / 30.0},
         {0, ntsc, 2 * ntsc, 3 * ntsc, 4 * ntsc},
         U::Milliseconds,
         "the step between the last two timed frames"},
        {"NaN after frames 1/50 s apart",
         U::Unknown,
         false,
         {0, 0.02, nan, nan, 0.08},
         {0, 0.02, 0.04, 0.06, 0.08},
         U::Seconds,
         "the step between the last two timed"},
        // Matroska's time base is 1 ms, no frame: a guess, and what to add.
        {"no timestamps, a time base of 1 ms",
         U::Unknown,
         true,
         {NoTimestamp(0.001), NoTimestamp(0.001)},
         {0, 0.04},
         U::Milliseconds,
         "pad=ceil(iw/64)*64:ih,frei0r=frayline:...,crop=720:ih:0:0"},
        {"NaN from the start",
         U::Unknown,
         false,
         {nan, nan},
         {0, 0.04},
         U::Unknown,
         "the client gave no frame a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const void* caller = c.fromLibavfilter ? LibavfilterCaller() : unknownCaller;
        if (!caller) {
            ADD_FAILURE() << "libavfilter.so.8 is not installed (scripts/deps.sh installs it)";
            continue;
        }
        ClientTime time(720, c.forced);
        std::string said;
        const ClientTime::Say say = [&](const std::string& line) { said += line + "\n"; };
        for (std::size_t k = 0; k < c.sent.size(); ++k)
            EXPECT_NEAR(time.Next(c.sent[k], caller, say), c.expected[k], 1e-12) << "frame " << k;
        EXPECT_EQ(time.Unit(), c.unit);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // Each thing chosen is said once, not at every frame.
        EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << said;
    }
}

TEST(ClientTimeTest, TheUnitFromTheEnvironment)
{
    const std::vector<std::pair<const char*, TimeUnit>> cases = {
        {"seconds", TimeUnit::Seconds},
        {"s", TimeUnit::Seconds},
        {"milliseconds", TimeUnit::Milliseconds},
        {"ms", TimeUnit::Milliseconds},
        {"", TimeUnit::Unknown},
        {"minutes", TimeUnit::Unknown}};
    for (const auto& [value, unit] : cases) {
        setenv("FRAYLINE_TIME_UNIT", value, 1);
        std::string problem;
        EXPECT_EQ(TimeUnitFromEnvironment(&problem), unit) << value;
        EXPECT_EQ(problem.empty(), std::string(value) != "minutes") << value << ": " << problem;
    }
    unsetenv("FRAYLINE_TIME_UNIT");
    EXPECT_EQ(TimeUnitFromEnvironment(nullptr), TimeUnit::Unknown);
}

// ffmpeg 5.1 lays rows out 16 pixels apart, rounded up, on every CPU:
// widths such as 160 and 720 are fine, 854 is not.
TEST(ClientTimeTest, WarnsOfPaddedRowsAtWidthsThatAreNoMultipleOf16)
{
    for (uint32_t width : {16u, 160u, 720u, 864u, 1440u, 1920u})
        EXPECT_EQ(PaddedRowsWarning(width), "") << width;
    const std::vector<std::pair<uint32_t, uint32_t>> padded = {
        {854, 864}, {168, 176}, {856, 864}, {1000, 1008}, {1, 16}};
    for (const auto& [width, stride] : padded) {
        const std::string line = PaddedRowsWarning(width);
        EXPECT_NE(line.find(std::to_string(stride) + " pixels apart"), std::string::npos) << line;
        EXPECT_NE(line.find("pad=ceil(iw/64)*64:ih,frei0r=frayline:...,crop=" +
                            std::to_string(width) + ":ih:0:0"),
                  std::string::npos)
            << line;
    }
}

}  // namespace
}  // namespace frayline
