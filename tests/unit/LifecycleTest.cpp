// The dispatcher's instance lifecycle, in-process, with a probe effect that
// counts the calls it receives and draws nothing.

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/CFFGLPluginDescriptor.h"
#include "plugin/CFreeFrameGLPlugin.h"
#include "plugin/plugMain.h"

namespace {

// The probe appends one entry per call it receives, so a test can compare the whole order of calls
// the dispatcher made; SetUp clears it after FF_INITIALISE, so each test sees only its own calls.
std::vector<std::string> calls;

// It declares one standard parameter at index 0 with default 0.75. That is why every instantiation
// logs "set 0.750000" before "setup": the dispatcher copies the declared defaults into the new
// instance before it sets up GL.
class Probe : public CFreeFrameGLPlugin {
public:
    Probe()
    {
        SetMaximumInputs(1);
        DeclareParameter(0, "value", FF_TYPE_STANDARD, 0.75f);
    }
    // Logging "delete" in the destructor shows when the dispatcher frees an instance or a
    // prototype, and whether teardown came first.
    ~Probe() override { calls.push_back("delete"); }

    uint32_t SetUpGL(const FFGLViewportStruct*) override
    {
        calls.push_back("setup");
        return setUpAnswer;
    }
    uint32_t TearDownGL() override
    {
        calls.push_back("teardown");
        return FF_SUCCESS;
    }
    // It logs every call before checking the index, so a refused set still shows in the log.
    // FailedDefaultCopyDeletesWithoutTearDown relies on this to see "set 0.500000" for index 1.
    uint32_t SetFloatValue(uint32_t index, float v) override
    {
        calls.push_back("set " + std::to_string(v));
        if (index != 0)
            return FF_FAIL;
        value = v;
        return FF_SUCCESS;
    }
    float GetFloatValue(uint32_t) override { return value; }
    uint32_t RenderFrame(const ProcessOpenGLStruct*) override
    {
        calls.push_back("frame");
        return FF_SUCCESS;
    }
    uint32_t Activate() override
    {
        calls.push_back("activate");
        return activateAnswer;
    }
    uint32_t Deactivate() override
    {
        calls.push_back("deactivate");
        return deactivateAnswer;
    }

    // These answers are static, so the prototype and every instance share them. A test sets them
    // before the call it wants to steer, and SetUp resets them before FF_INITIALISE.
    static uint32_t setUpAnswer;
    static uint32_t activateAnswer;
    static uint32_t deactivateAnswer;
    float value = 0.0f;
};

uint32_t Probe::setUpAnswer = FF_SUCCESS;
// Under an answer of 0, FF_CONNECT sets the active flag
// (ConnectAndDisconnectSetTheFlagOnlyOnZero). Any other value leaves the flag clear.
uint32_t Probe::activateAnswer = 0;
uint32_t Probe::deactivateAnswer = 0;

// A probe with the input limits a test chooses.
class Limits : public Probe {
public:
    // The limits are read only at construction. Changing the statics therefore affects only
    // objects made afterwards, which is why NegativeInputLimitsAnswerZero deinitialises before
    // each case.
    Limits()
    {
        SetMinimumInputs(minimum);
        SetMaximumInputs(maximum);
    }
    static int32_t minimum;
    static int32_t maximum;
};

int32_t Limits::minimum = 1;
int32_t Limits::maximum = 1;

// This is the factory the fixture's descriptor starts with. The new probe is handed to the
// dispatcher, which deletes it later (logged as "delete").
uint32_t MakeProbe(CFreeFrameGLPlugin** out)
{
    *out = new Probe();
    return FF_SUCCESS;
}

// It reports success but yields no object. FactoryWithoutObjectFailsEverywhere checks that the
// dispatcher treats this as a failure on every path.
uint32_t MakeNothing(CFreeFrameGLPlugin** out)
{
    *out = nullptr;
    return FF_SUCCESS;
}

class Lifecycle : public testing::Test {
protected:
    // Deinitialising first makes sure no prototype from an earlier test survives into this one.
    void SetUp() override
    {
        plugMain(FF_DEINITIALISE, 0, 0);
        // Constructing a descriptor makes it the current one (the Descriptor test checks this), so
        // the previous pointer is saved here and restored in TearDown.
        saved = currentDescriptor;
        probe = new CFFGLPluginDescriptor(MakeProbe, "PRBE", "Probe", 1, 500, 1, 0, 0, "probe",
                                          "probe", 0, nullptr);
        Probe::setUpAnswer = FF_SUCCESS;
        Probe::activateAnswer = 0;
        Probe::deactivateAnswer = 0;
        // The statics are reset before this call, so any prototype made during initialisation
        // already sees the default answers.
        ASSERT_EQ(plugMain(FF_INITIALISE, 0, 0), FF_SUCCESS);
        calls.clear();
    }
    void TearDown() override
    {
        // The order is: deinitialise, then delete the descriptor, then restore the saved pointer.
        plugMain(FF_DEINITIALISE, 0, 0);
        delete probe;
        currentDescriptor = saved;
    }

    // The 8 by 8 viewport is passed by address as the input value. The answer is the instance id,
    // or FF_ALLBITS when instantiation fails.
    uintptr_t Instantiate()
    {
        FFGLViewportStruct viewport{0, 0, 8, 8};
        return plugMain(FF_INSTANTIATEGL, reinterpret_cast<MixedValue>(&viewport), 0);
    }
    MixedValue Frame(uintptr_t id)
    {
        // The record is not null and has zero inputs. The dispatcher therefore reaches
        // RenderFrame, unlike the null record in
        // FirstFrameActivatesOnceAndDeinstantiateDeactivates, which calls nothing.
        ProcessOpenGLStruct record{0, nullptr, 0};
        return plugMain(FF_PROCESSOPENGL, reinterpret_cast<MixedValue>(&record), id);
    }

    CFFGLPluginDescriptor* saved = nullptr;
    CFFGLPluginDescriptor* probe = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(Lifecycle, InstantiateCopiesDefaultsThenSetsUp)
{
    uintptr_t id = Instantiate();
    ASSERT_NE(id, FF_ALLBITS);
    // The id is the instance's own address, so the test can read its fields directly.
    auto* instance = reinterpret_cast<CFreeFrameGLPlugin*>(id);
    // Instantiation makes each instance its own parameter owner. The display-text tests show that
    // an instance without an owner answers null.
    EXPECT_EQ(instance->parameterOwner, instance);
    EXPECT_FALSE(instance->isActive);
    EXPECT_EQ(calls, (Calls{"set 0.750000", "setup"}));
    EXPECT_EQ(plugMain(FF_DEINSTANTIATEGL, 0, id), FF_SUCCESS);
}

TEST_F(Lifecycle, FirstFrameActivatesOnceAndDeinstantiateDeactivates)
{
    uintptr_t id = Instantiate();
    calls.clear();
    EXPECT_EQ(plugMain(FF_PROCESSOPENGL, 0, id), FF_FAIL);  // null record: nothing called
    EXPECT_TRUE(calls.empty());
    Probe::activateAnswer = 7;  // ignored by the frame path
    Frame(id);
    Frame(id);
    EXPECT_EQ(calls, (Calls{"activate", "frame", "frame"}));
    calls.clear();
    EXPECT_EQ(plugMain(FF_DEINSTANTIATEGL, 0, id), FF_SUCCESS);
    EXPECT_EQ(calls, (Calls{"deactivate", "teardown", "delete"}));
}

TEST_F(Lifecycle, ConnectAndDisconnectSetTheFlagOnlyOnZero)
{
    uintptr_t id = Instantiate();
    auto* instance = reinterpret_cast<CFreeFrameGLPlugin*>(id);
    calls.clear();

    EXPECT_EQ(plugMain(FF_CONNECT, 0, id), 0u);
    EXPECT_TRUE(instance->isActive);
    Frame(id);  // already active: no Activate
    EXPECT_EQ(plugMain(FF_DISCONNECT, 0, id), 0u);
    EXPECT_FALSE(instance->isActive);
    Frame(id);  // inactive again: Activate once more
    EXPECT_EQ(calls, (Calls{"activate", "frame", "deactivate", "activate", "frame"}));

    Probe::deactivateAnswer = 5;
    EXPECT_EQ(plugMain(FF_DISCONNECT, 0, id), 5u);
    EXPECT_TRUE(instance->isActive);
    plugMain(FF_DISCONNECT, 0, 0);
    EXPECT_EQ(plugMain(FF_DEINSTANTIATEGL, 0, id), FF_SUCCESS);  // clears whatever Deactivate says
}

// Code 21 answers what Activate answers; a failing Activate leaves the flag
// clear, so the next frame activates.
TEST_F(Lifecycle, ConnectWithAFailingActivateLeavesTheFlagClear)
{
    uintptr_t id = Instantiate();
    auto* instance = reinterpret_cast<CFreeFrameGLPlugin*>(id);
    calls.clear();

    Probe::activateAnswer = 3;
    EXPECT_EQ(plugMain(FF_CONNECT, 0, id), 3u);
    EXPECT_FALSE(instance->isActive);
    Frame(id);
    EXPECT_TRUE(instance->isActive);  // the frame sets it whatever Activate says
    Frame(id);
    EXPECT_EQ(calls, (Calls{"activate", "activate", "frame", "frame"}));
    EXPECT_EQ(plugMain(FF_DEINSTANTIATEGL, 0, id), FF_SUCCESS);
}

// Capabilities 10 and 11 answer the prototype's input limits, and 0 for a
// negative one (a signed test).
TEST_F(Lifecycle, NegativeInputLimitsAnswerZero)
{
    // The factory is swapped after SetUp's FF_INITIALISE. Each loop pass deinitialises first, so
    // the capability query has to build a fresh Limits prototype from that case's statics.
    probe->factory = [](CFreeFrameGLPlugin** out) -> uint32_t {
        *out = new Limits();
        return FF_SUCCESS;
    };
    struct Case {
        int32_t minimum;
        int32_t maximum;
        MixedValue minimumAnswer;
        MixedValue maximumAnswer;
    };
    // For example, {-1, -1} answers 0 for both limits, while {2, INT_MAX} passes both through
    // unchanged. Only negative limits become 0.
    const Case cases[] = {
        {-1, -1, 0, 0},
        {INT_MIN, -7, 0, 0},
        {0, 3, 0, 3},
        {2, INT_MAX, 2, MixedValue(INT_MAX)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ", " << c.maximum);
        plugMain(FF_DEINITIALISE, 0, 0);
        Limits::minimum = c.minimum;
        Limits::maximum = c.maximum;
        EXPECT_EQ(plugMain(FF_GETPLUGINCAPS, FF_CAP_MINIMUMINPUTFRAMES, 0), c.minimumAnswer);
        EXPECT_EQ(plugMain(FF_GETPLUGINCAPS, FF_CAP_MAXIMUMINPUTFRAMES, 0), c.maximumAnswer);
    }
}

// FF_SETPARAMETER and FF_GETPARAMETER on a live instance take the parameter's
// type from the prototype, making it again after FF_DEINITIALISE: a text
// parameter then still takes the text path.
TEST_F(Lifecycle, SetAndGetParameterRemakeThePrototype)
{
    // These are statics because the factory lambda must not capture anything in order to be stored
    // as a factory. A local static can be reached without a capture. made counts how many times
    // the factory ran.
    static int made;
    // The same array is both the value sent and what GetTextValue returns, so the answer of
    // FF_GETPARAMETER can be compared by address.
    static char text[] = "words";
    struct TextParameter : Probe {
        TextParameter() { DeclareParameter(1, "text", FF_TYPE_TEXT, 0.0f); }
        uint32_t SetTextValue(uint32_t index, const char* value) override
        {
            calls.push_back("set text " + std::to_string(index) + " " +
                            (value != nullptr ? value : "null"));
            return FF_SUCCESS;
        }
        char* GetTextValue(uint32_t index) override
        {
            calls.push_back("get text " + std::to_string(index));
            return text;
        }
    };
    // Deinitialising here means the Instantiate below builds its prototype through the
    // TextParameter factory.
    plugMain(FF_DEINITIALISE, 0, 0);
    probe->factory = [](CFreeFrameGLPlugin** out) -> uint32_t {
        ++made;
        *out = new TextParameter();
        return FF_SUCCESS;
    };
    const uintptr_t id = Instantiate();
    ASSERT_NE(id, FF_ALLBITS);

    // With no prototype left, FF_SETPARAMETER on the live instance must make exactly one new
    // prototype to learn that index 1 is text.
    plugMain(FF_DEINITIALISE, 0, 0);
    made = 0;
    calls.clear();
    // The text's address travels as the value of parameter 1.
    SetParameterStruct record{1, reinterpret_cast<MixedValue>(text)};
    EXPECT_EQ(plugMain(FF_SETPARAMETER, reinterpret_cast<MixedValue>(&record), id), FF_SUCCESS);
    EXPECT_EQ(made, 1);

    plugMain(FF_DEINITIALISE, 0, 0);
    EXPECT_EQ(plugMain(FF_GETPARAMETER, 1, id), reinterpret_cast<MixedValue>(text));
    EXPECT_EQ(made, 2);
    // The prototype made for the first goes with the second FF_DEINITIALISE.
    EXPECT_EQ(calls, (Calls{"set text 1 words", "delete", "get text 1"}));
    EXPECT_EQ(plugMain(FF_DEINSTANTIATEGL, 0, id), FF_SUCCESS);
}

// When set-up fails, the dispatcher tears down and deletes the instance, then answers FF_ALLBITS.
TEST_F(Lifecycle, FailedSetUpTearsDownAndDeletes)
{
    Probe::setUpAnswer = FF_FAIL;
    EXPECT_EQ(Instantiate(), FF_ALLBITS);
    EXPECT_EQ(calls, (Calls{"set 0.750000", "setup", "teardown", "delete"}));
}

TEST_F(Lifecycle, FailedDefaultCopyDeletesWithoutTearDown)
{
    // A table whose second parameter the instance refuses.
    plugMain(FF_DEINITIALISE, 0, 0);
    // Probe::SetFloatValue refuses index 1, so copying this class's second default fails. The
    // instance is then deleted without set-up or teardown.
    class TwoParameters : public Probe {
    public:
        TwoParameters() { DeclareParameter(1, "refused", FF_TYPE_STANDARD, 0.5f); }
    };
    probe->factory = [](CFreeFrameGLPlugin** out) -> uint32_t {
        *out = new TwoParameters();
        return FF_SUCCESS;
    };
    calls.clear();
    EXPECT_EQ(Instantiate(), FF_ALLBITS);
    // The prototype stays; only the instance went.
    EXPECT_EQ(calls, (Calls{"set 0.750000", "set 0.500000", "delete"}));
}

// When the factory yields no object, initialisation fails and each query that needs a prototype
// answers that query's own failure value.
TEST_F(Lifecycle, FactoryWithoutObjectFailsEverywhere)
{
    plugMain(FF_DEINITIALISE, 0, 0);
    probe->factory = MakeNothing;
    EXPECT_EQ(plugMain(FF_INITIALISE, 0, 0), FF_FAIL);
    EXPECT_EQ(plugMain(FF_GETNUMPARAMETERS, 0, 0), FF_FAIL);
    EXPECT_EQ(plugMain(FF_GETPARAMETERNAME, 0, 0), 0u);
    EXPECT_EQ(plugMain(FF_GETPARAMETERDEFAULT, 0, 0), MixedValue(FF_FAIL));
    EXPECT_EQ(plugMain(FF_GETPLUGINCAPS, FF_CAP_PROCESSOPENGL, 0), FF_FAIL);
    EXPECT_EQ(plugMain(FF_PROTOTYPEQUERY, 0, 0), 0u);
    EXPECT_EQ(Instantiate(), FF_ALLBITS);
}

}  // namespace
