// The frei0r entry points: ffmpeg's frei0r filter, MLT and GStreamer's
// frei0r elements load this module as `frayline` and it runs the shipped
// FFGL plugin, loaded from beside it, through the reference host.
//
// Nothing may escape to the client: every entry point catches what the host
// throws, and a failure is one line on standard error and a null instance or
// an unchanged frame.

#include <dlfcn.h>

// Debian's frei0r.h declares the entry points without C linkage for C++.
extern "C" {
#include <frei0r.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "frei0r/ClientTime.h"
#include "frei0r/FilterInstance.h"
#include "frei0r/FrameEffect.h"
#include "host/HostError.h"

#define FRAYLINE_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace frayline {
namespace {

// f0r_init and f0r_deinit are called once each, with nothing else running
// (frei0r's rule), so these need no lock.
//
// A plain pointer, not an object with a destructor: GStreamer never calls
// f0r_deinit, and tearing the plugin down from a static destructor at exit
// would run after the host's own statics (its table of clock-redirected
// binaries) are gone. What f0r_deinit does not free, the exiting process does.
FrameEffect* effect = nullptr;
std::string loadProblem;

// One line on standard error, and not the same line again: MLT asks for a
// new instance at every frame while construction fails, and the reason
// stays the same.
void Say(const std::string& line)
{
    static std::mutex mutex;
    static std::string last;
    std::lock_guard<std::mutex> lock(mutex);
    if (line == last)
        return;
    last = line;
    std::fprintf(stderr, "frayline: %s\n", line.c_str());
    std::fflush(stderr);
}

std::string ModulePath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&f0r_init), &info) || !info.dli_fname)
        return "";
    return info.dli_fname;
}

struct Instance {
    FilterInstance filter;
    ClientTime time;
    bool failed = false;
};

}  // namespace
}  // namespace frayline

using namespace frayline;

FRAYLINE_FREI0R_EXPORT int f0r_init(void)
{
    // A missing plugin is not a failed init: clients would report that in
    // words of their own, or drop the filter silently. Instances report it.
    const std::string path = FrameEffect::PathBeside(ModulePath());
    try {
        delete effect;
        effect = nullptr;
        effect = new FrameEffect(path);
        loadProblem.clear();
    } catch (const std::exception& error) {
        loadProblem = error.what();
    }
    return 1;
}

FRAYLINE_FREI0R_EXPORT void f0r_deinit(void)
{
    delete effect;
    effect = nullptr;
}

FRAYLINE_FREI0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    info->name = "frayline";
    info->author = "the Frayline developers";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = effect ? int(effect->Parameters().size()) : 0;
    info->explanation = "Every pixel looks up its colour a drifting random distance away "
                        "(the Frayline FFGL plugin, drawn with OpenGL)";
}

FRAYLINE_FREI0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    if (!effect || index < 0 || std::size_t(index) >= effect->Parameters().size())
        return;
    const FrameEffect::Parameter& parameter = effect->Parameters()[std::size_t(index)];
    info->name = parameter.name.c_str();
    info->type = parameter.frei0rType;
    info->explanation = parameter.explanation.c_str();
}

FRAYLINE_FREI0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    if (!effect) {
        Say(loadProblem.empty() ? std::string("the module was not initialised") : loadProblem);
        return nullptr;
    }
    try {
        std::string problem;
        const TimeUnit unit = TimeUnitFromEnvironment(&problem);
        if (!problem.empty())
            Say(problem);
        return new Instance{FilterInstance(*effect, width, height), ClientTime(width, unit), false};
    } catch (const std::exception& error) {
        Say(error.what());
    }
    return nullptr;
}

FRAYLINE_FREI0R_EXPORT void f0r_destruct(f0r_instance_t instance)
{
    try {
        delete static_cast<Instance*>(instance);
    } catch (const std::exception& error) {
        Say(error.what());
    }
}

FRAYLINE_FREI0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param,
                                                int index)
{
    if (!instance || !param || index < 0)
        return;
    static_cast<Instance*>(instance)->filter.Set(uint32_t(index),
                                                 *static_cast<const double*>(param));
}

FRAYLINE_FREI0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param,
                                                int index)
{
    if (!instance || !param || index < 0)
        return;
    *static_cast<double*>(param) = static_cast<Instance*>(instance)->filter.Get(uint32_t(index));
}

namespace {

void Update(Instance& self, const void* caller, double time, const uint32_t* inframe,
            uint32_t* outframe)
{
    const double seconds = self.time.Next(time, caller, Say);
    try {
        self.filter.Update(seconds, inframe, outframe);
    } catch (const std::exception& error) {
        // Once per instance: a client goes on calling, and a line per frame
        // would bury everything else it says.
        if (!self.failed)
            Say(error.what());
        self.failed = true;
    }
}

}  // namespace

FRAYLINE_FREI0R_EXPORT void f0r_update(f0r_instance_t instance, double time,
                                       const uint32_t* inframe, uint32_t* outframe)
{
    if (instance && inframe && outframe)
        Update(*static_cast<Instance*>(instance), __builtin_return_address(0), time, inframe,
               outframe);
}

FRAYLINE_FREI0R_EXPORT void f0r_update2(f0r_instance_t instance, double time,
                                        const uint32_t* inframe1, const uint32_t*, const uint32_t*,
                                        uint32_t* outframe)
{
    if (instance && inframe1 && outframe)
        Update(*static_cast<Instance*>(instance), __builtin_return_address(0), time, inframe1,
               outframe);
}
