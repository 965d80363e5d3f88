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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "frei0r/ClientTime.h"
#include "frei0r/FilterInstance.h"
#include "frei0r/FrameEffect.h"
#include "frei0r/Say.h"
#include "host/HostError.h"

#define FRAYLINE_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace frayline {
namespace {

// The loaded plugin. Clients call f0r_init and f0r_deinit in any number and
// order (ffmpeg once per filter, MLT also around its metadata queries, and
// GStreamer never deinit), from any thread, while instances live: the
// plugin is held while inits outnumber deinits, and by every instance, and
// goes with the last of them.
//
// Made by the first init and freed by the deinit that leaves nothing held,
// never by a static destructor: GStreamer never calls f0r_deinit, and
// tearing the plugin down at exit would run after the host's own statics
// (its table of clock-redirected binaries) are gone. What nobody lets go of,
// the exiting process frees.
struct Loaded {
    long inits = 0;
    std::shared_ptr<const FrameEffect> held;  // while inits > 0
    std::weak_ptr<const FrameEffect> shared;  // what live instances share
    std::string problem;                      // why the plugin did not load
};

std::mutex loadMutex;
Loaded* loaded = nullptr;  // guarded by loadMutex

// The plugin as it stands, or null.
std::shared_ptr<const FrameEffect> Effect()
{
    std::lock_guard<std::mutex> lock(loadMutex);
    if (!loaded)
        return nullptr;
    return loaded->held ? loaded->held : loaded->shared.lock();
}

// Where the module's file really is: a link to it in a frei0r folder
// (~/.frei0r-1/lib/frayline.so -> the build tree) finds the plugin beside
// the file it points to.
std::string ModulePath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&f0r_init), &info) || !info.dli_fname)
        return "";
    char* real = realpath(info.dli_fname, nullptr);
    if (!real)
        return info.dli_fname;
    const std::string path = real;
    std::free(real);
    return path;
}

// GStreamer makes an instance while it registers the element, to read the
// parameters' defaults, and a failure there leaves the element out of its
// registry for good (it does not look again at a file it has seen). With no
// GL, GStreamer still gets an instance that holds values but draws nothing;
// other clients get none, and report the line as a failed filter.
bool CalledFromGStreamer(const void* caller)
{
    Dl_info info{};
    if (!dladdr(caller, &info) || !info.dli_fname)
        return false;
    const char* slash = std::strrchr(info.dli_fname, '/');
    return std::strncmp(slash ? slash + 1 : info.dli_fname, "libgstfrei0r", 12) == 0;
}

struct Instance {
    Instance(std::shared_ptr<const FrameEffect> effect, uint32_t width, uint32_t height,
             FilterInstance::WithoutGL withoutGL, TimeUnit unit)
        : filter(std::move(effect), width, height, withoutGL), time(width, unit)
    {
    }

    FilterInstance filter;
    ClientTime time;
    bool failed = false;
    // A client may call one instance from two threads at once (MLT with
    // threads=2): its frames take turns, times and all.
    std::mutex updates;
};

}  // namespace
}  // namespace frayline

using namespace frayline;

FRAYLINE_FREI0R_EXPORT int f0r_init(void)
{
    // A missing plugin is not a failed init: clients would report that in
    // words of their own, or drop the filter silently. Instances report it.
    std::lock_guard<std::mutex> lock(loadMutex);
    if (!loaded)
        loaded = new (std::nothrow) Loaded;
    if (!loaded)
        return 1;
    ++loaded->inits;
    if (loaded->held)
        return 1;
    // Instances that outlived every deinit still share one: it stays the one.
    loaded->held = loaded->shared.lock();
    if (loaded->held)
        return 1;
    try {
        loaded->held = std::make_shared<const FrameEffect>(PluginBeside(ModulePath()));
        loaded->shared = loaded->held;
        loaded->problem.clear();
    } catch (const std::exception& error) {
        loaded->problem = error.what();
    }
    return 1;
}

FRAYLINE_FREI0R_EXPORT void f0r_deinit(void)
{
    std::shared_ptr<const FrameEffect> last;
    std::lock_guard<std::mutex> lock(loadMutex);
    if (!loaded || loaded->inits == 0 || --loaded->inits > 0)
        return;
    last = std::move(loaded->held);
    // Nothing else holds the plugin, and nothing can take it again but an
    // init, which waits for the lock: it goes, and the books with it.
    if (!last || last.use_count() == 1) {
        last.reset();
        delete loaded;
        loaded = nullptr;
    }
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
    const std::shared_ptr<const FrameEffect> effect = Effect();
    info->num_params = effect ? int(effect->Parameters().size()) : 0;
    info->explanation = "Every pixel looks up its colour a drifting random distance away "
                        "(the Frayline FFGL plugin, drawn with OpenGL)";
}

FRAYLINE_FREI0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    const std::shared_ptr<const FrameEffect> effect = Effect();
    if (!effect || index < 0 || std::size_t(index) >= effect->Parameters().size())
        return;
    const FrameEffect::Parameter& parameter = effect->Parameters()[std::size_t(index)];
    info->name = parameter.name.c_str();
    info->type = parameter.frei0rType;
    info->explanation = parameter.explanation.c_str();
}

FRAYLINE_FREI0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    std::shared_ptr<const FrameEffect> effect = Effect();
    if (!effect) {
        std::unique_lock<std::mutex> lock(loadMutex);
        const std::string problem =
            loaded && !loaded->problem.empty() ? loaded->problem : "the module was not initialised";
        lock.unlock();
        Say(problem);
        return nullptr;
    }
    try {
        const FilterInstance::WithoutGL withoutGL = CalledFromGStreamer(__builtin_return_address(0))
                                                        ? FilterInstance::WithoutGL::Describe
                                                        : FilterInstance::WithoutGL::Refuse;
        std::string problem;
        const TimeUnit unit = TimeUnitFromEnvironment(&problem);
        if (!problem.empty())
            Say(problem);
        // An instance that cannot draw says why at its first frame: a
        // registration that only reads it stays quiet.
        return new Instance(std::move(effect), width, height, withoutGL, unit);
    } catch (const std::exception& error) {
        Say(error.what());
    }
    return nullptr;
}

FRAYLINE_FREI0R_EXPORT void f0r_destruct(f0r_instance_t instance)
{
    // ~FilterInstance reports its own failures and throws nothing.
    delete static_cast<Instance*>(instance);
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
    static_cast<Instance*>(instance)->filter.Get(uint32_t(index), *static_cast<double*>(param));
}

namespace {

void Update(Instance& self, const void* caller, double time, const uint32_t* inframe,
            uint32_t* outframe)
{
    std::lock_guard<std::mutex> lock(self.updates);
    // An instance that cannot draw has no use for the time, nor a line
    // about its unit: its one line is why it cannot draw.
    const double seconds = self.filter.CanDraw() ? self.time.Next(time, caller, Say) : 0.0;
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
