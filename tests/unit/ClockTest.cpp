// Each instance's clock and drift phases, driven by the controllable counter.
// Frames without an input return before any GL call, so no context is needed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "effect/Skewgrain.h"
#include "support/FakeCounter.h"

namespace {

class Clock : public testing::Test {
protected:
    void SetUp() override
    {
        frayline::fake::frequency = 1000000000;
        frayline::fake::counter = 123456789;
    }

    // A frame without input: the clock advances and nothing is drawn.
    uint32_t Frame()
    {
        ProcessOpenGLStruct record{0, nullptr, 0};
        return plugin.RenderFrame(&record);
    }

    // One frame after each step's ticks; the phases must then hold exactly
    // the step's bits.
    struct Step {
        int64_t ticks;
        uint32_t timeX;
        uint32_t timeY;
    };
    template <std::size_t N> void ExpectBits(const Step (&steps)[N])
    {
        for (const Step& step : steps) {
            frayline::fake::counter += step.ticks;
            Frame();
            SCOPED_TRACE(testing::Message() << "after " << step.ticks << " ticks");
            ASSERT_EQ(FloatBits(plugin.timeX), step.timeX) << plugin.timeX;
            ASSERT_EQ(FloatBits(plugin.timeY), step.timeY) << plugin.timeY;
        }
    }

    Skewgrain plugin;
};

TEST_F(Clock, FirstFrameHalfASecondAfterSetUp)
{
    struct Case {
        float speed;
        float phase;
    };
    for (const Case& c : {Case{1.0f, 1.0f}, Case{0.5f, 0.0f}, Case{0.0f, -1.0f}}) {
        SCOPED_TRACE(c.speed);
        Skewgrain fresh;
        fresh.SetFloatValue(6, c.speed);
        fresh.SetFloatValue(7, c.speed);
        fresh.StartClock();
        frayline::fake::Advance(0.5);
        ProcessOpenGLStruct record{0, nullptr, 0};
        EXPECT_EQ(fresh.RenderFrame(&record), FF_FAIL);
        EXPECT_EQ(fresh.currentTime, 0.5);
        EXPECT_EQ(FloatBits(fresh.timeX), FloatBits(c.phase));
        EXPECT_EQ(FloatBits(fresh.timeY), FloatBits(c.phase));
    }
}

TEST_F(Clock, ATenSecondGapMovesThePhaseByTheWholeInterval)
{
    plugin.SetFloatValue(6, 1.0f);
    plugin.SetFloatValue(7, 0.25f);
    plugin.StartClock();
    frayline::fake::Advance(1.0);
    Frame();
    frayline::fake::Advance(10.0);
    Frame();
    EXPECT_EQ(plugin.previousTime, 1.0);
    EXPECT_EQ(plugin.currentTime, 11.0);
    EXPECT_EQ(plugin.timeX, 22.0f);
    EXPECT_EQ(plugin.timeY, -11.0f);
}

TEST_F(Clock, FramesWithoutInputStillAdvanceIt)
{
    plugin.SetFloatValue(6, 1.0f);
    plugin.StartClock();
    frayline::fake::Advance(0.25);
    ProcessOpenGLStruct nullEntry{1, nullptr, 0};  // a count with no array
    EXPECT_EQ(plugin.RenderFrame(&nullEntry), FF_FAIL);
    FFGLTextureStruct* none = nullptr;
    ProcessOpenGLStruct nullFirst{1, &none, 0};
    frayline::fake::Advance(0.25);
    EXPECT_EQ(plugin.RenderFrame(&nullFirst), FF_FAIL);
    EXPECT_EQ(plugin.currentTime, 0.5);
    EXPECT_EQ(plugin.timeX, 1.0f);
}

TEST_F(Clock, TwoInstancesSetUpAtDifferentMomentsDriftApart)
{
    Skewgrain later;
    plugin.SetFloatValue(6, 0.9f);
    later.SetFloatValue(6, 0.9f);
    plugin.StartClock();
    frayline::fake::Advance(0.3);
    later.StartClock();
    frayline::fake::Advance(0.1);
    Frame();
    ProcessOpenGLStruct record{0, nullptr, 0};
    later.RenderFrame(&record);
    EXPECT_NE(plugin.timeX, later.timeX);
}

// The drift phases' bits over frames with uneven gaps, at a 10 MHz counter
// (the usual Windows frequency). Every build, 32-bit ones included, must give
// exactly these bits. The speeds are chosen so that float arithmetic, or a dt
// left in double, gives other bits in most rows.
TEST_F(Clock, DriftBitsTable)
{
    frayline::fake::frequency = 10000000;
    plugin.SetFloatValue(6, BitsFloat(0x3E977E96u));  // 0.295887649
    plugin.SetFloatValue(7, BitsFloat(0x3F6A6F21u));  // 0.915758193
    plugin.StartClock();

    const Step steps[] = {
#include "unit/DriftBits.inc"
    };
    ExpectBits(steps);
}

// The noise repeats every 2 pi / PI in a phase, PI being the shader's float
// 3.1415: about 2.0000590.
const double noisePeriod = 2.0 * 3.14159265358979323846 / double(3.1415f);

// Up to the bound a phase is left alone (so the documented arithmetic, and
// the table above, keep their bits); beyond it whole noise periods come out,
// leaving the same point of the noise within half a period of 0.
TEST(DriftPhase, BeyondTheBoundWholeNoisePeriodsComeOut)
{
    EXPECT_EQ(Skewgrain::noisePeriod, noisePeriod);
    for (double kept : {0.0, 1.5, -1.5, 223.15, 255.999, 256.0, -256.0}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(Skewgrain::WrapPhase(kept), kept);
    }
    for (double wrapped :
         {256.001, -256.001, 300.0, -300.0, 1048576.0, 5184000.25, -5184000.25, 1e30}) {
        SCOPED_TRACE(wrapped);
        const double phase = Skewgrain::WrapPhase(wrapped);
        EXPECT_LE(std::fabs(phase), noisePeriod / 2);
        const double periods = (wrapped - phase) / noisePeriod;
        EXPECT_NEAR(periods, std::round(periods), 1e-6 * std::fabs(periods) + 1e-9);
    }
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Skewgrain::WrapPhase(infinity), infinity);
    EXPECT_TRUE(std::isnan(Skewgrain::WrapPhase(std::nan(""))));
}

// The bits of phases that cross the bound, at a 10 MHz counter: the same on
// every build, as those below it (the remainder taken is exact).
TEST_F(Clock, WrappedDriftBitsTable)
{
    frayline::fake::frequency = 10000000;
    plugin.SetFloatValue(6, 1.0f);                    // +2 per second
    plugin.SetFloatValue(7, BitsFloat(0x3D4CCCCDu));  // 0.05: -1.8 per second
    plugin.StartClock();

    const Step steps[] = {
        {1270000000, 0x437E0000u, 0xC364999Au},     // 127 s: 254 and -228.6, kept
        {15000000, 0x3F7E1129u, 0xC3674CCDu},       // 1.5 s: 257 becomes 0.992449
        {166667, 0x3F834CD9u, 0xC367547Bu},         // 1/60 s on: 1.025783
        {200000000, 0x42241A67u, 0x3F2D8B0Au},      // 20 s: -267.33 becomes 0.677903
        {1234567891, 0xBD8D978Bu, 0xC35D8B58u},     // 123.5 s in one step
        {8640000000000, 0x3F7735AFu, 0x3EAAC27Fu},  // 10 days in one step
        {166667, 0x3F7FBE39u, 0x3E9B6654u},
    };
    ExpectBits(steps);
}

// Installations run for weeks. At speed 1.0 (and 0.0, the same drift the
// other way) over 30 simulated days: a day of frames at 60 fps, 29 days in
// 10-second steps, then a minute at 60 fps again. Every 60 fps frame moves
// each phase by the documented 2 units per second within 0.1%, and no
// frame's phase, taken modulo the noise period, jumps by more than that
// frame's step. Never wrapped, a float phase was 6% off after 9 hours and
// stood still after 6 days.
TEST_F(Clock, ThirtyDaysLaterThePhasesStillMoveTwoUnitsPerSecond)
{
    plugin.SetFloatValue(6, 1.0f);  // X Speed: +2 per second
    plugin.SetFloatValue(7, 0.0f);  // Y Speed: -2 per second
    plugin.StartClock();

    struct Stretch {
        const char* name;
        int64_t frames;
        double frameSeconds;
        bool sixtyFps;
    };
    const Stretch stretches[] = {
        {"the first day at 60 fps", 24 * 3600 * 60, 1.0 / 60.0, true},
        {"29 days in 10 s steps", 29 * 24 * 360, 10.0, false},
        {"a minute at 60 fps after 30 days", 3600, 1.0 / 60.0, true},
    };
    for (const Stretch& stretch : stretches) {
        SCOPED_TRACE(stretch.name);
        double worstRate = 0.0;  // the largest relative error of a 60 fps step
        double worstJump = 0.0;  // the largest wrapped move over its step
        int64_t worstFrame = -1;
        double largest = 0.0;  // the largest phase, by magnitude
        for (int64_t frame = 0; frame < stretch.frames; ++frame) {
            const double before[2] = {plugin.timeX, plugin.timeY};
            frayline::fake::Advance(stretch.frameSeconds);
            Frame();
            const double step = 2.0 * (plugin.currentTime - plugin.previousTime);
            const double after[2] = {plugin.timeX, plugin.timeY};
            const double direction[2] = {1.0, -1.0};
            for (int axis = 0; axis < 2; ++axis) {
                const double moved = std::remainder(after[axis] - before[axis], noisePeriod);
                const double jump = std::fabs(moved) / step;
                if (jump > worstJump)
                    worstJump = jump;
                if (stretch.sixtyFps) {
                    const double rate = std::fabs(moved * direction[axis] - step) / step;
                    if (rate > worstRate) {
                        worstRate = rate;
                        worstFrame = frame;
                    }
                }
                largest = std::max(largest, std::fabs(after[axis]));
            }
        }
        EXPECT_LE(worstRate, 0.001) << "at frame " << worstFrame;
        EXPECT_LE(largest, Skewgrain::phaseBound);
        // More than a step only by the float rounding of the phase.
        EXPECT_LE(worstJump, 1.001);
    }
    // The counter moves in whole nanoseconds: 1/60 s is rounded each frame.
    EXPECT_NEAR(plugin.currentTime, 30.0 * 24 * 3600 + 60.0, 0.01);
}

}  // namespace
