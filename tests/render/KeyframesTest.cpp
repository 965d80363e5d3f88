// Parameter keyframes: what --set accepts and refuses, and the values the
// built plugin holds at each frame of a sequence.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/GLContext.h"
#include "tools/CommandLine.h"
#include "tools/Effect.h"
#include "tools/EffectInstance.h"

namespace frayline {
namespace {

TEST(Keyframes, ParsedAsWrittenOrRefusedWithOneLine)
{
    struct Case {
        std::string text;
        std::vector<Keyframe> keyframes;  // empty: refused
        std::string error;                // part of the message
    };
    const Case cases[] = {
        {"0.2@0,0.8@4", {{0.0, 0.2f}, {4.0, 0.8f}}, ""},
        {" 1 @ 0.5 ", {{0.5, 1.0f}}, ""},
        {"-1@-2,3e-1@1e1", {{-2.0, -1.0f}, {10.0, 0.3f}}, ""},
        {"0.2@1,0.8@1", {}, "'0.8@1': times must increase"},
        {"0.2@2,0.8@1", {}, "'0.8@1': times must increase"},
        {"0.2@", {}, "'0.2@': expected VALUE@SECONDS"},
        {"@1", {}, "'@1': expected VALUE@SECONDS"},
        {"0.2@0,0.3", {}, "'0.3': expected VALUE@SECONDS"},
        {"0.2@0,", {}, "'': expected VALUE@SECONDS"},
        {"0.2@0@1", {}, "'0.2@0@1' time: '0@1' is not a number"},
        {"nan@1", {}, "'nan@1' value: 'nan' is not a number"},
        {"0.5@nan", {}, "'0.5@nan' time: 'nan' is not a number"},
        {"0.5@inf", {}, "is not a number"},
        {"1e40@0", {}, "a 32-bit float holds"},
        {"0.5@2e6", {}, "the time is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Options options;
        std::string error;
        try {
            options = ParseCommandLine({"--set", "X Distortion=" + c.text, "-o", "x.png"});
        } catch (const UsageError& e) {
            error = e.what();
        }
        if (c.keyframes.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(error.rfind("--set X Distortion keyframe '", 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            continue;
        }
        ASSERT_EQ(error, "");
        ASSERT_EQ(options.settings.size(), 1u);
        const std::vector<Keyframe>& parsed = options.settings[0].keyframes;
        ASSERT_EQ(parsed.size(), c.keyframes.size());
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].seconds, c.keyframes[i].seconds);
            EXPECT_EQ(parsed[i].value, c.keyframes[i].value);
        }
    }
}

// A sequence at 2 frames per second over keyframes that rise, fall and
// hold: the plugin, asked back through FF_GETPARAMETER, holds at each frame
// the value on the line between the keyframes around its time.
TEST(Keyframes, ThePluginHoldsTheInterpolatedValueAtEachFrame)
{
    const Options options = ParseCommandLine(
        {"--set", "X Distortion=0.2@0,0.8@4", "--set", "Frequence=1@1,0@2,0.5@3", "--set",
         "Y Distortion=0.125", "--frames", "12", "--fps", "2", "--at", "0.5", "-o", "f.png"});
    // Frame k is at 0.5 + k/2 seconds.
    const double x[] = {0.275, 0.35, 0.425, 0.5, 0.575, 0.65, 0.725, 0.8, 0.8, 0.8, 0.8, 0.8};
    const double frequence[] = {1, 1, 0.5, 0, 0.25, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};

    GLContext context;
    const Effect effect(FRAYLINE_PLUGIN_PATH);
    EffectInstance instance(effect, 16, 16);
    for (uint32_t k = 0; k < options.frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const double seconds = options.at + k / options.fps;
        instance.AdvanceTo(seconds);
        for (const Options::Setting& setting : options.settings)
            instance.Set(effect.Resolve(setting.key), setting.ValueAt(seconds));
        EXPECT_NEAR(instance.Get(0), x[k], 1e-6);
        EXPECT_NEAR(instance.Get(4), frequence[k], 1e-6);
        EXPECT_EQ(instance.Get(1), 0.125f);
    }
    // On a keyframe the value is the keyframe's own, to the bit.
    EXPECT_EQ(options.settings[0].ValueAt(4.0), 0.8f);
    EXPECT_EQ(options.settings[1].ValueAt(2.0), 0.0f);
    EXPECT_EQ(options.settings[1].ValueAt(-5.0), 1.0f);
}

}  // namespace
}  // namespace frayline
