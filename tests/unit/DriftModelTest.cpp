// The host's model of the plugin's clock against the plugin's own code, run
// side by side on the controllable counter: after every frame the model holds
// the plugin's bits, and the frames without input that it plans bring the
// plugin back to its state right after set-up, whatever came before.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "effect/Skewgrain.h"
#include "host/DriftModel.h"
#include "support/FakeCounter.h"

namespace {

using frayline::DriftModel;

struct Frame {
    double seconds;  // after set-up
    float speedX;
    float speedY;
};

class DriftModelTest : public testing::TestWithParam<int64_t> {
protected:
    static constexpr int64_t start = 987654321;

    void SetUp() override
    {
        frayline::fake::frequency = GetParam();
        frayline::fake::counter = start;
        plugin.StartClock();
    }

    void Run(int64_t ticks, float speedX, float speedY)
    {
        plugin.SetFloatValue(6, speedX);
        plugin.SetFloatValue(7, speedY);
        frayline::fake::counter = ticks;
        ProcessOpenGLStruct empty{0, nullptr, 0};
        EXPECT_EQ(plugin.RenderFrame(&empty), FF_FAIL);
        model.Advance(ticks, speedX, speedY);
    }

    void ExpectModelHoldsThePluginsBits()
    {
        ASSERT_EQ(model.CurrentTime(), plugin.currentTime);
        ASSERT_EQ(FloatBits(model.PhaseX()), FloatBits(plugin.timeX)) << plugin.timeX;
        ASSERT_EQ(FloatBits(model.PhaseY()), FloatBits(plugin.timeY)) << plugin.timeY;
    }

    // Each frame drawn as a still: the plugin brought to rest first, by the
    // model's plan. False where the model knows no plan.
    bool DrawAsStills(const std::vector<Frame>& frames)
    {
        for (const Frame& frame : frames) {
            SCOPED_TRACE(testing::Message() << "before the frame at " << frame.seconds << " s, X "
                                            << frame.speedX << ", Y " << frame.speedY);
            DriftModel::Plan plan;
            if (!model.Rewind(plan))
                return false;
            for (int i = 0; i < plan.count; ++i) {
                Run(plan.steps[i].ticks, plan.steps[i].speedX, plan.steps[i].speedY);
                ExpectModelHoldsThePluginsBits();
            }
            EXPECT_EQ(plugin.currentTime, 0.0);
            EXPECT_EQ(plugin.timeX, 0.0f);
            EXPECT_EQ(plugin.timeY, 0.0f);
            Run(start + std::llround(frame.seconds * double(GetParam())), frame.speedX,
                frame.speedY);
            ExpectModelHoldsThePluginsBits();
            if (HasFatalFailure() || HasNonfatalFailure())
                return true;
        }
        return true;
    }

    Skewgrain plugin;
    DriftModel model{start, GetParam()};
};

// Editors' orders: forwards at 25 fps, a seek back and on, a parallel share
// of frames; speeds at their ends, beyond them, keyframed from frame to
// frame; times of hours and days, where the phases fold.
TEST_P(DriftModelTest, StillsAfterAnyHistoryStartFromRest)
{
    const std::vector<std::vector<Frame>> histories = {
        {{0.0, 0.8f, 0.3f}, {0.04, 0.8f, 0.3f}, {0.08, 0.8f, 0.3f}, {0.12, 0.8f, 0.3f}},
        {{9.96, 0.8f, 0.3f}, {2.0, 0.8f, 0.3f}, {2.04, 0.8f, 0.3f}, {7.28, 0.8f, 0.3f}},
        {{1.0, 1.0f, 0.0f}, {0.5, 0.0f, 1.0f}, {3.25, 1.0f, 1.0f}, {0.0, 0.0f, 0.0f}},
        {{1.5, -3.0f, 7.25f}, {0.7, 1000.0f, -0.001f}, {4.0, 0.5f, 0.50001f}},
        {{0.04, 0.2f, 0.5f}, {0.08, 0.2028f, 0.5f}, {0.12, 0.2056f, 0.5f}, {3.96, 0.9f, 0.5f}},
        {{3600.04, 0.8f, 0.3f}, {86400.0, 0.9f, 0.1f}, {127.0, 1.0f, 0.05f}, {0.04, 0.6f, 0.4f}},
        {{1e6 + 1.0 / 3.0, 0.123456f, 0.987654f}, {1.0 / 3.0, 0.123456f, 0.987654f}},
    };
    for (const std::vector<Frame>& history : histories) {
        Skewgrain fresh;
        plugin.currentTime = fresh.currentTime;
        plugin.timeX = fresh.timeX;
        plugin.timeY = fresh.timeY;
        model.Reset();
        ASSERT_TRUE(DrawAsStills(history))
            << "no plan after the frame at " << history.front().seconds;
        if (HasFatalFailure())
            return;
    }
}

// Many frames at random times and speeds, as a long parallel export scatters
// them: every one has its plan.
TEST_P(DriftModelTest, ThousandsOfScatteredStillsEachHaveAPlan)
{
    uint64_t state = 88172645463325252ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) / 9007199254740992.0;  // [0, 1)
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 2000; ++i)
        frames.push_back({std::floor(next() * 90000.0) / 25.0, float(next()), float(next())});
    EXPECT_TRUE(DrawAsStills(frames));
}

// Where no exact plan exists the model says so, and the host takes a new
// instance instead: phases that are not finite, and a phase so small that
// no float speed cancels it.
TEST_P(DriftModelTest, NoPlanForPhasesItCannotCancel)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const Frame cases[] = {
        {1.0, std::nanf(""), 0.5f},
        {1.0, 0.5f, infinity},
        {1e-6, 0.5f + 0x1p-23f, 0.5f},
    };
    for (const Frame& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speedX << ", " << c.speedY << " at " << c.seconds);
        model.Reset();
        model.Advance(start + std::llround(c.seconds * double(GetParam())), c.speedX, c.speedY);
        DriftModel::Plan plan;
        EXPECT_FALSE(model.Rewind(plan));
    }
    model.Forget();
    DriftModel::Plan plan;
    EXPECT_FALSE(model.Rewind(plan));
    model.Reset();
    EXPECT_TRUE(model.AtRest());
}

// The virtual clock's frequencies: nanoseconds (Linux) and 10 MHz (Windows).
INSTANTIATE_TEST_SUITE_P(Counters, DriftModelTest, testing::Values(1000000000, 10000000));

}  // namespace
