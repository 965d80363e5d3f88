// The OBS Studio module: a video filter, "Frayline", that runs the shipped
// FFGL plugin, loaded from beside the module, on any source.
//
// OBS calls a filter's callbacks from several threads: create, update and
// the properties from its UI thread, video_render from its graphics thread,
// destroy from its destruction thread. Settings pass from the first to the
// second under a lock; everything GL happens on the graphics thread, or in
// destroy inside obs_enter_graphics. Nothing throws into OBS: a failure is
// one line in OBS's log and the filter passes its input through.

#include <obs-module.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/HostError.h"
#include "obs/FilterRenderer.h"
#include "obs/ObsEffect.h"

OBS_DECLARE_MODULE()

namespace frayline {
namespace {

// The plugin, loaded in obs_module_load. Each filter holds it too, so it
// outlives the last filter even when OBS destroys one after unloading us.
// A plain pointer, not a static with a destructor: what is left at exit
// must not be torn down after the host's own statics.
std::shared_ptr<const ObsEffect>* loaded = nullptr;

// FRAYLINE_OBS_SHARING=off takes the read-back path where sharing would
// work: to compare the two, and a way out on a driver that shares badly.
FilterRenderer::Path PreferredPath()
{
    const char* sharing = std::getenv("FRAYLINE_OBS_SHARING");
    return sharing && !std::strcmp(sharing, "off") ? FilterRenderer::Path::ReadBack
                                                   : FilterRenderer::Path::Shared;
}

struct Filter {
    obs_source_t* source;
    std::shared_ptr<const ObsEffect> effect;

    // From the UI thread to the graphics thread.
    std::mutex mutex;
    std::vector<float> pending;

    // The graphics thread's own.
    std::vector<float> values;
    std::unique_ptr<FilterRenderer> renderer;
    bool failed = false;
    bool started = false;
    uint64_t origin = 0;  // OBS's frame time at the filter's first frame, ns
    bool drawn = false;   // a frame of lastFrame at lastCx x lastCy is in the renderer
    uint64_t lastFrame = 0;
    uint32_t lastCx = 0;
    uint32_t lastCy = 0;
};

const char* NameOf(const Filter& filter)
{
    const char* name = obs_source_get_name(filter.source);
    return name ? name : "";
}

const char* GetName(void*)
{
    return "Frayline";
}

void Update(void* data, obs_data_t* settings)
{
    Filter& self = *static_cast<Filter*>(data);
    const std::vector<ObsEffect::Parameter>& parameters = self.effect->Parameters();
    std::vector<float> values(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const char* key = parameters[i].key.c_str();
        values[i] = parameters[i].isSwitch ? (obs_data_get_bool(settings, key) ? 1.0f : 0.0f)
                                           : static_cast<float>(obs_data_get_double(settings, key));
    }
    std::lock_guard<std::mutex> lock(self.mutex);
    self.pending.swap(values);
}

void* Create(obs_data_t* settings, obs_source_t* source)
{
    if (!loaded || !*loaded)
        return nullptr;
    try {
        auto* self = new Filter{source, *loaded, {}, {}, {}, {}};
        self->values.resize(self->effect->Parameters().size());
        Update(self, settings);
        return self;
    } catch (const std::exception& error) {
        blog(LOG_ERROR, "[frayline] %s", error.what());
    }
    return nullptr;
}

void Destroy(void* data)
{
    auto* self = static_cast<Filter*>(data);
    if (self->renderer) {
        // The GL objects go in the contexts that made them.
        obs_enter_graphics();
        self->renderer.reset();
        obs_leave_graphics();
    }
    delete self;
}

void GetDefaults(void* typeData, obs_data_t* settings)
{
    for (const ObsEffect::Parameter& parameter :
         static_cast<const ObsEffect*>(typeData)->Parameters()) {
        if (parameter.isSwitch)
            obs_data_set_default_bool(settings, parameter.key.c_str(),
                                      parameter.defaultValue >= 0.5f);
        else
            obs_data_set_default_double(settings, parameter.key.c_str(), parameter.defaultValue);
    }
}

obs_properties_t* GetProperties(void*, void* typeData)
{
    obs_properties_t* properties = obs_properties_create();
    for (const ObsEffect::Parameter& parameter :
         static_cast<const ObsEffect*>(typeData)->Parameters()) {
        if (parameter.isSwitch)
            obs_properties_add_bool(properties, parameter.key.c_str(), parameter.label.c_str());
        else
            obs_properties_add_float_slider(properties, parameter.key.c_str(),
                                            parameter.label.c_str(), 0.0, 1.0, 0.001);
    }
    return properties;
}

void Render(Filter& self, uint32_t cx, uint32_t cy)
{
    const uint64_t now = obs_get_video_frame_time();
    // Several views (the preview, a projector, the program) draw the same
    // source in one frame: the plugin draws it once.
    if (self.drawn && now == self.lastFrame && cx == self.lastCx && cy == self.lastCy) {
        self.renderer->Show();
        return;
    }
    if (!self.renderer) {
        self.renderer = std::make_unique<FilterRenderer>(*self.effect, PreferredPath());
        if (self.renderer->Which() == FilterRenderer::Path::Shared)
            blog(LOG_INFO, "[frayline] '%s': drawing in a context that shares OBS's textures",
                 NameOf(self));
        else if (self.renderer->Refusal().empty())
            blog(LOG_INFO, "[frayline] '%s': frames go through the CPU (FRAYLINE_OBS_SHARING=off)",
                 NameOf(self));
        else
            blog(LOG_WARNING,
                 "[frayline] '%s': OBS's context cannot be shared (%s); frames go "
                 "through the CPU",
                 NameOf(self), self.renderer->Refusal().c_str());
    }
    if (!self.started) {
        self.started = true;
        self.origin = now;
        blog(LOG_INFO, "[frayline] '%s': time 0 is OBS's frame time %llu ns", NameOf(self),
             static_cast<unsigned long long>(now));
    }
    {
        std::lock_guard<std::mutex> lock(self.mutex);
        self.values = self.pending;
    }
    const double seconds = now > self.origin ? double(now - self.origin) / 1e9 : 0.0;
    self.drawn = false;
    self.renderer->Render(self.source, cx, cy, seconds, self.values);
    self.drawn = true;
    self.lastFrame = now;
    self.lastCx = cx;
    self.lastCy = cy;
    self.renderer->Show();
}

void VideoRender(void* data, gs_effect_t*)
{
    Filter& self = *static_cast<Filter*>(data);
    obs_source_t* target = obs_filter_get_target(self.source);
    const uint32_t cx = target ? obs_source_get_base_width(target) : 0;
    const uint32_t cy = target ? obs_source_get_base_height(target) : 0;
    if (self.failed || cx == 0 || cy == 0) {
        obs_source_skip_video_filter(self.source);
        return;
    }
    try {
        Render(self, cx, cy);
    } catch (const std::exception& error) {
        // Once: OBS goes on calling, and a line per frame would bury its log.
        blog(LOG_ERROR, "[frayline] '%s': %s; the filter passes its input through from now on",
             NameOf(self), error.what());
        self.failed = true;
        obs_source_skip_video_filter(self.source);
    }
}

obs_source_info FilterInfo(const ObsEffect& effect)
{
    obs_source_info info{};
    info.id = "frayline_filter";
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_SRGB;
    info.get_name = GetName;
    info.create = Create;
    info.destroy = Destroy;
    info.update = Update;
    info.video_render = VideoRender;
    info.get_defaults2 = GetDefaults;
    info.get_properties2 = GetProperties;
    info.type_data = const_cast<ObsEffect*>(&effect);
    return info;
}

}  // namespace
}  // namespace frayline

using namespace frayline;

MODULE_EXPORT const char* obs_module_name(void)
{
    return "Frayline";
}

MODULE_EXPORT const char* obs_module_description(void)
{
    return "The Frayline FFGL plugin as a video filter: every pixel looks up its colour a "
           "drifting random distance away";
}

bool obs_module_load(void)
{
    const char* binary = obs_get_module_binary_path(obs_current_module());
    const std::string path = PluginBeside(binary ? binary : "");
    try {
        auto effect = std::make_shared<const ObsEffect>(path);
        const obs_source_info info = FilterInfo(*effect);
        delete loaded;
        loaded = new std::shared_ptr<const ObsEffect>(std::move(effect));
        obs_register_source(&info);
        return true;
    } catch (const std::exception& error) {
        blog(LOG_ERROR, "[frayline] the Frayline filter is not available: %s", error.what());
    }
    return false;
}

void obs_module_unload(void)
{
    delete loaded;
    loaded = nullptr;
}
