/*
 * Wraps a framebuffer object around a Texture colour attachment, and gives static helpers that
 * attach, bind, unbind and delete framebuffers for textures of any owner. The framebuffer entry
 * points are looked up once, on the first call to Framebuffers(), and every later call reuses
 * them. The constructor makes the texture first and then the framebuffer. Moves hand the
 * framebuffer name over, so only one object deletes it. Reads bind this target's framebuffer and
 * copy its pixels out with glReadPixels.
 */
#include "host/RenderTarget.h"

#include <cstdio>
#include <string>
#include <utility>

#include "host/GLContext.h"
#include "host/HostError.h"
#include "platform/GL.h"

// Framebuffer objects are past GL 2.0: the loader does not cover them, so
// they are looked up here, with their constants.
#define FRAYLINE_GL_FRAMEBUFFER 0x8D40
#define FRAYLINE_GL_COLOR_ATTACHMENT0 0x8CE0
#define FRAYLINE_GL_FRAMEBUFFER_COMPLETE 0x8CD5

namespace frayline {
namespace {

// Each pointer stays null until Framebuffers() fills it from GLContext::FindProc.
struct FramebufferFunctions {
    void(GLAD_API_PTR* GenFramebuffers)(GLsizei, GLuint*) = nullptr;
    void(GLAD_API_PTR* DeleteFramebuffers)(GLsizei, const GLuint*) = nullptr;
    void(GLAD_API_PTR* BindFramebuffer)(GLenum, GLuint) = nullptr;
    void(GLAD_API_PTR* FramebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    GLenum(GLAD_API_PTR* CheckFramebufferStatus)(GLenum) = nullptr;
};

const FramebufferFunctions& Framebuffers()
{
    // A function-local static, so the lambda runs on the first call only; later calls return the
    // same pointers whichever context is current then.
    static const FramebufferFunctions functions = [] {
        FramebufferFunctions found;
        GLContext::FindProc(found.GenFramebuffers, "glGenFramebuffers");
        GLContext::FindProc(found.DeleteFramebuffers, "glDeleteFramebuffers");
        GLContext::FindProc(found.BindFramebuffer, "glBindFramebuffer");
        GLContext::FindProc(found.FramebufferTexture2D, "glFramebufferTexture2D");
        GLContext::FindProc(found.CheckFramebufferStatus, "glCheckFramebufferStatus");
        return found;
    }();
    return functions;
}

}  // namespace

// Makes a framebuffer and attaches mip level 0 of `texture` as colour attachment 0. The caller
// owns the returned name and frees it with DeleteFramebuffer.
uint32_t RenderTarget::AttachFramebuffer(uint32_t texture, const std::string& what)
{
    const FramebufferFunctions& gl = Framebuffers();
    GLuint name = 0;
    gl.GenFramebuffers(1, &name);
    gl.BindFramebuffer(FRAYLINE_GL_FRAMEBUFFER, name);
    gl.FramebufferTexture2D(FRAYLINE_GL_FRAMEBUFFER, FRAYLINE_GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                            texture, 0);
    const GLenum status = gl.CheckFramebufferStatus(FRAYLINE_GL_FRAMEBUFFER);
    // Unbound before the status is acted on, so success and failure both leave the default
    // framebuffer bound.
    gl.BindFramebuffer(FRAYLINE_GL_FRAMEBUFFER, 0);
    if (status != FRAYLINE_GL_FRAMEBUFFER_COMPLETE) {
        // Deleted before the throw, so an incomplete framebuffer leaves no name behind.
        gl.DeleteFramebuffers(1, &name);
        char hex[16];
        // At least four hex digits: a status of 0x1A prints as "0x001A". Sixteen bytes hold "0x",
        // up to eight digits and the terminator.
        std::snprintf(hex, sizeof hex, "0x%04X", status);
        throw HostError(what + ": framebuffer incomplete (" + hex + ")");
    }
    return name;
}

void RenderTarget::DeleteFramebuffer(uint32_t framebuffer)
{
    // Zero is skipped, so a moved-from target or a name never attached deletes nothing.
    if (framebuffer) {
        const GLuint name = framebuffer;
        Framebuffers().DeleteFramebuffers(1, &name);
    }
}

void RenderTarget::UnbindFramebuffer()
{
    Framebuffers().BindFramebuffer(FRAYLINE_GL_FRAMEBUFFER, 0);
}

// color_ is declared before framebuffer_, so the texture exists, with its handle, before
// AttachFramebuffer runs. An empty size throws in Texture before any framebuffer is made. If
// AttachFramebuffer throws, the finished color_ is destroyed and its texture deleted.
RenderTarget::RenderTarget(PixelFormat format, uint32_t width, uint32_t height)
    : color_(format, width, height),
      framebuffer_(AttachFramebuffer(color_.Handle(), "render target " + std::to_string(width) +
                                                          "x" + std::to_string(height)))
{
}

RenderTarget::~RenderTarget()
{
    DeleteFramebuffer(framebuffer_);
}

// The source keeps framebuffer 0 and a zero texture handle, so its destructor frees nothing.
RenderTarget::RenderTarget(RenderTarget&& other) noexcept
    : color_(std::move(other.color_)), framebuffer_(std::exchange(other.framebuffer_, 0u))
{
}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept
{
    // Swapping hands this object's old texture and framebuffer to `other`, and they are freed when
    // `other` is destroyed.
    if (this != &other) {
        std::swap(color_, other.color_);
        std::swap(framebuffer_, other.framebuffer_);
    }
    return *this;
}

void RenderTarget::Bind()
{
    BindFramebuffer(framebuffer_, Width(), Height());
}

void RenderTarget::BindFramebuffer(uint32_t framebuffer, uint32_t width, uint32_t height)
{
    Framebuffers().BindFramebuffer(FRAYLINE_GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // Projection is set first and model-view last, so model-view is left as the current matrix
    // mode.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

std::vector<uint8_t> RenderTarget::ReadRGBA8() const
{
    // Widened to size_t before multiplying: 40000 x 30000 x 4 is 4.8e9, past the uint32_t range.
    std::vector<uint8_t> pixels(std::size_t(Width()) * Height() * 4);
    Read(pixels.data(), false);
    return pixels;
}

void RenderTarget::ReadRGBA8(std::vector<uint8_t>& pixels) const
{
    pixels.resize(std::size_t(Width()) * Height() * 4);
    Read(pixels.data(), false);
}

void RenderTarget::ReadRGBA8(uint8_t* pixels) const
{
    Read(pixels, false);
}

std::vector<float> RenderTarget::ReadRGBA32F() const
{
    // Four floats per pixel, 16 bytes, whatever the target's own format.
    std::vector<float> pixels(std::size_t(Width()) * Height() * 4);
    Read(pixels.data(), true);
    return pixels;
}

void RenderTarget::Read(void* pixels, bool floats) const
{
    // glReadPixels reads the bound framebuffer, so this binding is needed, and it is left in place
    // afterwards.
    Framebuffers().BindFramebuffer(FRAYLINE_GL_FRAMEBUFFER, framebuffer_);
    // RGBA rows are whole multiples of four bytes: the default pack
    // alignment writes them tightly packed.
    glReadPixels(0, 0, static_cast<GLsizei>(Width()), static_cast<GLsizei>(Height()), GL_RGBA,
                 floats ? GL_FLOAT : GL_UNSIGNED_BYTE, pixels);
}

}  // namespace frayline
