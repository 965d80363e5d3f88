#include "obs/FilterRenderer.h"

#include <EGL/egl.h>
#include <obs-module.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "host/HostError.h"
#include "host/VirtualClock.h"
#include "platform/GL.h"

// Past the loader's GL 2.0: sync objects and EXT_texture_sRGB_decode
// (host/RenderTarget has the framebuffer objects).
#define FRAYLINE_GL_SYNC_GPU_COMMANDS_COMPLETE 0x9117
#define FRAYLINE_GL_TIMEOUT_IGNORED 0xFFFFFFFFFFFFFFFFull
#define FRAYLINE_GL_TEXTURE_SRGB_DECODE_EXT 0x8A48
#define FRAYLINE_GL_SKIP_DECODE_EXT 0x8A4A

namespace frayline {
namespace {

using Sync = struct FraylineGLsync*;

struct Functions {
    Sync(GLAD_API_PTR* FenceSync)(GLenum, GLbitfield) = nullptr;
    void(GLAD_API_PTR* WaitSync)(Sync, GLbitfield, uint64_t) = nullptr;
    void(GLAD_API_PTR* DeleteSync)(Sync) = nullptr;
};

const Functions& Gl()
{
    static const Functions functions = [] {
        Functions found;
        GLContext::FindProc(found.FenceSync, "glFenceSync");
        GLContext::FindProc(found.WaitSync, "glWaitSync");
        GLContext::FindProc(found.DeleteSync, "glDeleteSync");
        return found;
    }();
    return functions;
}

// A fence after the work submitted so far in the current context, flushed
// so that another context can wait for it.
Sync Fence()
{
    const Sync sync = Gl().FenceSync(FRAYLINE_GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return sync;
}

// The current context's further work waits for the fence.
void Await(Sync sync)
{
    Gl().WaitSync(sync, 0, FRAYLINE_GL_TIMEOUT_IGNORED);
    Gl().DeleteSync(sync);
}

GLuint NameOf(gs_texture_t* texture)
{
    return *static_cast<const GLuint*>(gs_texture_get_obj(texture));
}

// The sampling state the plugin is drawn with, as the reference host gives
// it (nearest, clamped, and for OBS's sRGB textures the bytes undecoded),
// set on a shared texture for one draw and put back after it.
class SamplingState {
public:
    SamplingState(GLuint texture, bool decodeControl) : texture_(texture), decode_(decodeControl)
    {
        glBindTexture(GL_TEXTURE_2D, texture_);
        for (std::size_t i = 0; i < Count(); ++i) {
            glGetTexParameteriv(GL_TEXTURE_2D, names[i], &saved_[i]);
            glTexParameteri(GL_TEXTURE_2D, names[i], wanted[i]);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~SamplingState()
    {
        glBindTexture(GL_TEXTURE_2D, texture_);
        for (std::size_t i = 0; i < Count(); ++i)
            glTexParameteri(GL_TEXTURE_2D, names[i], saved_[i]);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    SamplingState(const SamplingState&) = delete;
    SamplingState& operator=(const SamplingState&) = delete;

private:
    static constexpr GLenum names[] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER,
                                       GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                                       FRAYLINE_GL_TEXTURE_SRGB_DECODE_EXT};
    static constexpr GLint wanted[] = {GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                       FRAYLINE_GL_SKIP_DECODE_EXT};
    // The last row only where the driver knows it.
    std::size_t Count() const { return decode_ ? 5 : 4; }

    GLuint texture_;
    bool decode_;
    GLint saved_[5] = {};
};

}  // namespace

FilterRenderer::FilterRenderer(const ObsEffect& effect, Path preferred)
    : effect_(effect), path_(Path::ReadBack)
{
    if (preferred == Path::Shared) {
        const EGLContext obsContext = eglGetCurrentContext();
        if (obsContext == EGL_NO_CONTEXT) {
            refusal_ = "OBS does not draw through EGL here";
        } else {
            try {
                GLContext::Scope keep;
                GLContext::Request request;
                request.display = eglGetCurrentDisplay();
                request.shareContext = obsContext;
                context_ = std::make_unique<GLContext>(request);
                path_ = Path::Shared;
            } catch (const HostError& error) {
                refusal_ = error.what();
            }
        }
    }
    if (!context_) {
        GLContext::Scope keep;
        context_ = std::make_unique<GLContext>();
    }
    {
        GLContext::Scope ours(*context_);
        const GLubyte* extensions = glGetString(GL_EXTENSIONS);
        textureDecodeControl_ = extensions && std::strstr(reinterpret_cast<const char*>(extensions),
                                                          "GL_EXT_texture_sRGB_decode");
    }
    input_ = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    if (!input_)
        throw HostError("OBS gave no texture to render the filter's input into");
}

FilterRenderer::~FilterRenderer()
{
    try {
        GLContext::Scope ours(*context_);
        ReleaseOwn();
    } catch (const std::exception&) {
        // The context is gone with the display; what it held goes with it.
    }
    context_.reset();
    gs_stagesurface_destroy(stage_);
    gs_texture_destroy(output_);
    gs_texrender_destroy(input_);
}

void FilterRenderer::ReleaseOwn()
{
    instance_.reset();
    RenderTarget::DeleteFramebuffer(framebuffer_);
    framebuffer_ = 0;
    drawn_.reset();
    upload_.reset();
}

void FilterRenderer::Resize(uint32_t cx, uint32_t cy)
{
    if (output_ && cx == cx_ && cy == cy_)
        return;
    {
        GLContext::Scope ours(*context_);
        ReleaseOwn();
    }
    gs_stagesurface_destroy(stage_);
    gs_texture_destroy(output_);
    stage_ = nullptr;
    cx_ = cy_ = 0;
    output_ =
        gs_texture_create(cx, cy, GS_RGBA, 1, nullptr, path_ == Path::ReadBack ? GS_DYNAMIC : 0);
    if (!output_)
        throw HostError("OBS refused a texture of " + std::to_string(cx) + "x" +
                        std::to_string(cy));
    if (path_ == Path::ReadBack) {
        stage_ = gs_stagesurface_create(cx, cy, GS_RGBA);
        if (!stage_)
            throw HostError("OBS refused a staging surface of " + std::to_string(cx) + "x" +
                            std::to_string(cy));
        pixels_.assign(std::size_t(cx) * cy * 4, 0);
    }
    const GLuint outputName = NameOf(output_);

    GLContext::Scope ours(*context_);
    if (path_ == Path::Shared) {
        framebuffer_ = RenderTarget::AttachFramebuffer(
            outputName, "OBS's output texture, in the filter's context");
    } else {
        upload_ = std::make_unique<Texture>(PixelFormat::RGBA8, cx, cy);
        drawn_ = std::make_unique<RenderTarget>(PixelFormat::RGBA8, cx, cy);
    }
    // The plugin starts its clock in set-up: that is the filter's first
    // frame. Every frame is drawn as a still at its time after it, so a
    // frame is a function of its time and values alone, whatever OBS drew
    // before or skipped, and a new size draws at a given time what the first
    // would have.
    SetVirtualTime(0.0);
    instance_ = std::make_unique<PluginInstance>(effect_.Library(), cx, cy);
    applied_.assign(effect_.Parameters().size(), std::numeric_limits<float>::quiet_NaN());
    cx_ = cx;
    cy_ = cy;
}

void FilterRenderer::RenderInput(obs_source_t* filter)
{
    // OBS draws what comes before the filter into the input texture, the
    // other way up (bottom row first, as FFGL hosts keep their textures):
    // straight from the source where it can, else from a texture of its own
    // that the source or the filter before this one was rendered into.
    if (!obs_source_process_filter_begin(filter, GS_RGBA, OBS_ALLOW_DIRECT_RENDERING))
        throw HostError("OBS could not render the filter's input");
    gs_texrender_reset(input_);
    const bool begun = gs_texrender_begin(input_, cx_, cy_);
    if (begun) {
        vec4 clear;
        vec4_zero(&clear);
        gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
        gs_ortho(0.0f, float(cx_), float(cy_), 0.0f, -100.0f, 100.0f);
    }
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    const gs_cull_mode cull = gs_get_cull_mode();
    gs_set_cull_mode(GS_NEITHER);
    // Without the texture, this draws the input through unchanged.
    obs_source_process_filter_end(filter, obs_get_base_effect(OBS_EFFECT_DEFAULT), cx_, cy_);
    gs_set_cull_mode(cull);
    gs_blend_state_pop();
    if (!begun)
        throw HostError("OBS gave no texture to render the filter's input into");
    gs_texrender_end(input_);
}

void FilterRenderer::Apply(const std::vector<float>& values)
{
    for (std::size_t i = 0; i < applied_.size() && i < values.size(); ++i)
        if (!(values[i] == applied_[i])) {
            instance_->Set(uint32_t(i), values[i]);
            applied_[i] = values[i];
        }
}

void FilterRenderer::Render(obs_source_t* filter, uint32_t cx, uint32_t cy, double seconds,
                            const std::vector<float>& values)
{
    Resize(cx, cy);
    RenderInput(filter);
    if (path_ == Path::Shared)
        DrawShared(seconds, values);
    else
        DrawReadBack(seconds, values);
}

void FilterRenderer::DrawShared(double seconds, const std::vector<float>& values)
{
    const GLuint inputName = NameOf(gs_texrender_get_texture(input_));
    const Sync inputRendered = Fence();
    // Whatever happens in the filter's context, OBS's waits for it to end
    // before it uses the output (or the input) again.
    std::exception_ptr failure;
    Sync drawn = nullptr;
    {
        GLContext::Scope ours(*context_);
        Await(inputRendered);
        try {
            Apply(values);
            SamplingState sampling(inputName, textureDecodeControl_);
            instance_->DrawStill(seconds, FFGLTextureStruct{cx_, cy_, cx_, cy_, inputName},
                                 framebuffer_, cx_, cy_);
        } catch (...) {
            failure = std::current_exception();
        }
        RenderTarget::UnbindFramebuffer();
        drawn = Fence();
    }
    Await(drawn);
    if (failure)
        std::rethrow_exception(failure);
}

void FilterRenderer::DrawReadBack(double seconds, const std::vector<float>& values)
{
    gs_stage_texture(stage_, gs_texrender_get_texture(input_));
    uint8_t* data = nullptr;
    uint32_t linesize = 0;
    if (!gs_stagesurface_map(stage_, &data, &linesize))
        throw HostError("OBS could not read the filter's input back");
    const std::size_t row = std::size_t(cx_) * 4;
    for (uint32_t y = 0; y < cy_; ++y)
        std::memcpy(pixels_.data() + y * row, data + std::size_t(y) * linesize, row);
    gs_stagesurface_unmap(stage_);
    {
        GLContext::Scope ours(*context_);
        Apply(values);
        upload_->Upload(pixels_);
        instance_->DrawStill(seconds, *upload_, *drawn_);
        drawn_->ReadRGBA8(pixels_);
    }
    gs_texture_set_image(output_, pixels_.data(), uint32_t(row), false);
}

void FilterRenderer::Show()
{
    if (!output_)
        return;
    gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_eparam_t* image = gs_effect_get_param_by_name(effect, "image");
    // Decoded as it is read and encoded as it is written: the bytes arrive
    // as the plugin drew them, and OBS blends in linear light as it does
    // for its own sources.
    const bool previous = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(true);
    gs_effect_set_texture_srgb(image, output_);
    // The plugin drew bottom row first.
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(output_, GS_FLIP_V, 0, 0);
    gs_enable_framebuffer_srgb(previous);
}

}  // namespace frayline
