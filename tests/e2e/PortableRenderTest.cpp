// One small picture through the built plugin, compared with the CPU model of
// the shader: cheap enough for every build, the emulated ones included.

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "host/GLContext.h"
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "host/VirtualClock.h"
#include "platform/GL.h"
#include "support/PixelFixture.h"
#include "support/ShaderModel.h"

namespace {

namespace model = frayline::model;
namespace pixels = frayline::pixels;

// Default parameters but a displaced second axis in offset mode, so both
// axes and both of the shader's modes are drawn. The speeds stay at 0.5:
// the real clock then leaves the drift phases at exactly 0.
TEST(PortableRender, SmallFrameMatchesTheModel)
{
    frayline::GLContext context;
    frayline::PluginLibrary plugin(FRAYLINE_PLUGIN_PATH);
    {
        const frayline::Texture input = pixels::CoordinateTexture(32, 32);
        FFGLViewportStruct viewport{0, 0, 32, 32};
        const MixedValue instance = plugin.InstantiateGL(&viewport);
        ASSERT_NE(instance, FF_ALLBITS);
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0) << "right after FF_INSTANTIATEGL";

        model::Uniforms expected;
        const pixels::Frame still =
            pixels::RenderThrough(plugin.Entry(), instance, input.Record(), 32, 32);
        EXPECT_TRUE(pixels::MatchesModel(still, input, pixels::Quad(), expected));

        EXPECT_EQ(plugin.SetParameter(instance, 1, 0.5f), FF_SUCCESS);    // Y Distortion
        EXPECT_EQ(plugin.SetParameter(instance, 8, 1.0f), FF_SUCCESS);    // Random Mode
        EXPECT_EQ(plugin.SetParameter(instance, 3, 0.875f), FF_SUCCESS);  // Strength Y
        expected.distortion[1] = 0.5;
        expected.mode = 1;
        expected.strength[1] = 0.875;
        MixedValue answer = FF_FAIL;
        const pixels::Frame frame =
            pixels::RenderThrough(plugin.Entry(), instance, input.Record(), 32, 32, &answer);
        EXPECT_EQ(answer, FF_SUCCESS);
        EXPECT_TRUE(pixels::MatchesModel(frame, input, pixels::Quad(), expected));

        EXPECT_EQ(plugin.DeinstantiateGL(instance), FF_SUCCESS);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    plugin.Deinitialise();
}

// The drift through the built binary, on the host's clock. X Speed 1.0 and
// Y Speed 0.0 drift the phases by +2 and -2 per second: a first frame at
// exactly 0.5 s after set-up is the model at time (1, -1), a frame at set-up
// time the model at (0, 0), and a later frame adds its own step. Both axes
// are displaced, so both phases show.
TEST(PortableRender, DriftFollowsTheHostsClock)
{
    frayline::GLContext context;
    frayline::PluginLibrary plugin(FRAYLINE_PLUGIN_PATH, frayline::PluginClock::Virtual);
    {
        const frayline::Texture input = pixels::CoordinateTexture(32, 32);
        FFGLViewportStruct viewport{0, 0, 32, 32};
        struct Case {
            std::vector<double> frames;  // seconds after set-up
            double time[2];              // the phases of the last frame
        };
        const Case cases[] = {
            {{0.0}, {0.0, 0.0}},
            {{0.5}, {1.0, -1.0}},
            {{0.5, 1.25}, {2.5, -2.5}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.frames.back() << " s, frame " << c.frames.size());
            frayline::SetVirtualTime(100.0);  // set-up need not be at zero
            const MixedValue instance = plugin.InstantiateGL(&viewport);
            ASSERT_NE(instance, FF_ALLBITS);
            EXPECT_EQ(plugin.SetParameter(instance, 1, 0.5f), FF_SUCCESS);  // Y Distortion
            EXPECT_EQ(plugin.SetParameter(instance, 6, 1.0f), FF_SUCCESS);  // X Speed
            EXPECT_EQ(plugin.SetParameter(instance, 7, 0.0f), FF_SUCCESS);  // Y Speed
            pixels::Frame frame;
            for (double seconds : c.frames) {
                frayline::SetVirtualTime(100.0 + seconds);
                frame = pixels::RenderThrough(plugin.Entry(), instance, input.Record(), 32, 32);
            }
            model::Uniforms expected;
            expected.distortion[1] = 0.5;
            expected.time[0] = c.time[0];
            expected.time[1] = c.time[1];
            EXPECT_TRUE(pixels::MatchesModel(frame, input, pixels::Quad(), expected));
            EXPECT_EQ(plugin.DeinstantiateGL(instance), FF_SUCCESS);
        }
    }
    plugin.Deinitialise();
    frayline::SetVirtualTime(0.0);
}

// A still is what a new instance draws as its first frame at that time,
// whatever the instance drew before: the same float pixels after seeks,
// scattered shares of frames, keyframed speeds, phases that fold, and speeds
// that are not finite (after which the host renews the instance). Set-up at
// a time other than 0 counts from there.
TEST(PortableRender, StillsAfterAnyHistoryEqualFreshStills)
{
    struct Frame {
        double seconds;
        float speedX;
        float speedY;
    };
    struct Case {
        double setUp;
        std::vector<Frame> history;
        Frame still;
    };
    const Case cases[] = {
        {0.0, {{0.0, 0.8f, 0.3f}, {0.04, 0.8f, 0.3f}, {9.96, 0.8f, 0.3f}}, {2.0, 0.8f, 0.3f}},
        {0.0, {{3.0, 0.2f, 0.5f}, {3.04, 0.9f, 0.5f}}, {1.52, 0.55f, 0.5f}},
        {0.0, {{3600.04, 1.0f, 0.05f}, {86400.0, 0.0f, 1.0f}}, {0.04, 0.8f, 0.3f}},
        {0.0, {{1.0, std::nanf(""), 0.3f}, {2.0, 0.8f, 0.3f}}, {1.0, 0.8f, 0.3f}},
        {100.0, {{5.0, 0.8f, 0.3f}}, {0.5, 1.0f, 0.0f}},
    };
    frayline::GLContext context;
    frayline::PluginLibrary plugin(FRAYLINE_PLUGIN_PATH, frayline::PluginClock::Virtual);
    {
        const frayline::Texture input = pixels::CoordinateTexture(32, 32);
        frayline::RenderTarget target(frayline::PixelFormat::RGBA32F, 32, 32);
        auto draw = [&](frayline::PluginInstance& instance, const Frame& frame) {
            EXPECT_TRUE(instance.Set(1, 0.5f));  // Y Distortion: both phases show
            EXPECT_TRUE(instance.Set(6, frame.speedX));
            EXPECT_TRUE(instance.Set(7, frame.speedY));
            instance.DrawStill(frame.seconds, input, target);
            return target.ReadRGBA32F();
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "still at " << c.still.seconds << " s after " << c.history.size()
                         << " frames, the last at " << c.history.back().seconds << " s");
            frayline::SetVirtualTime(c.setUp);
            frayline::PluginInstance fresh(plugin, 32, 32);
            const std::vector<float> expected = draw(fresh, c.still);

            frayline::SetVirtualTime(c.setUp);
            frayline::PluginInstance used(plugin, 32, 32);
            for (const Frame& frame : c.history)
                draw(used, frame);
            const std::vector<float> got = draw(used, c.still);
            ASSERT_EQ(got.size(), expected.size());
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
    plugin.Deinitialise();
    frayline::SetVirtualTime(0.0);
}

}  // namespace
