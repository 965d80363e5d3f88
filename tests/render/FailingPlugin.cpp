// A plugin that draws nothing and fails on purpose: the Nth frame it is
// asked to draw in this process (counted from 0, across instances) answers
// FF_FAIL. N is its one parameter, "Fail At Frame", set as any other
// (--set "Fail At Frame=2"); by default it never fails. Enough of the
// interface for frayline-render to load it, list it and draw with it; like
// an effect it reads the monotonic clock at set-up, so that the tool's
// clock can be set for it.

#include <cstring>
#include <ctime>

#include "ffgl/FFGL.h"
#include "platform/Export.h"

namespace {

float failAt = 1.0e9f;
unsigned drawn = 0;
int instances = 0;

PluginInfoStruct info = {1, 500, {'F', 'A', 'I', 'L'}, "Failing Plugin", FF_EFFECT};
char name[16] = "Fail At Frame";
char display[16] = "";

MixedValue Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

FF_EXPORT MixedValue FF_CALL plugMain(uint32_t code, MixedValue input, uintptr_t)
{
    switch (code) {
    case FF_GETINFO:
        return reinterpret_cast<MixedValue>(&info);
    case FF_INITIALISE:
    case FF_DEINITIALISE:
        return FF_SUCCESS;
    case FF_GETNUMPARAMETERS:
        return 1;
    case FF_GETPARAMETERNAME:
        return input == 0 ? reinterpret_cast<MixedValue>(name) : FF_FAIL;
    case FF_GETPARAMETERDEFAULT:
        return Bits(1.0e9f);
    case FF_GETPARAMETERTYPE:
        return input == 0 ? FF_TYPE_STANDARD : FF_FAIL;
    case FF_GETPARAMETERDISPLAY:
        return reinterpret_cast<MixedValue>(display);
    case FF_SETPARAMETER: {
        const auto* record = reinterpret_cast<const SetParameterStruct*>(input);
        const uint32_t bits = uint32_t(record->NewParameterValue);
        std::memcpy(&failAt, &bits, sizeof failAt);
        return FF_SUCCESS;
    }
    case FF_GETPLUGINCAPS:
        return input == FF_CAP_PROCESSOPENGL ? 1 : 0;
    case FF_INSTANTIATEGL: {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        return MixedValue(++instances);
    }
    case FF_DEINSTANTIATEGL:
        return FF_SUCCESS;
    case FF_PROCESSOPENGL:
        return float(drawn++) == failAt ? FF_FAIL : FF_SUCCESS;
    default:
        return FF_FAIL;
    }
}
