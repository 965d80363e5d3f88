/*
 * Makes and owns one GL 2D texture with storage of hardwareWidth x hardwareHeight texels, of which
 * only width x height at the origin is filled by uploads and reported to plugins. The constructor
 * checks the sizes, allocates storage without data, and treats any error GlErrorCheck reports
 * afterwards as a refusal, freeing the name before it throws. Uploads check format and value count
 * before writing the used region. Each method that binds the texture binds 0 again before it
 * returns. Moves hand the GL name over, so only one object deletes it.
 */
#include "host/Texture.h"

#include <string>
#include <utility>

#include "host/GLCheck.h"
#include "host/HostError.h"
#include "platform/GL.h"

// Float textures are past GL 2.0, so not in the loader's header.
#ifndef GL_RGBA32F
#define GL_RGBA32F 0x8814
#endif

namespace frayline {
namespace {

const char* FormatName(PixelFormat format)
{
    // There are only two formats, so any value other than RGBA8 is named RGBA32F.
    return format == PixelFormat::RGBA8 ? "RGBA8" : "RGBA32F";
}

std::string Size(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// The allocation equals the used region, so there is no padding.
Texture::Texture(PixelFormat format, uint32_t width, uint32_t height)
    : Texture(format, width, height, width, height)
{
}

Texture::Texture(PixelFormat format, uint32_t width, uint32_t height, uint32_t hardwareWidth,
                 uint32_t hardwareHeight)
    : format_(format), width_(width), height_(height), hardwareWidth_(hardwareWidth),
      hardwareHeight_(hardwareHeight)
{
    // Built before any check, so every error names the format and both sizes, for example "texture
    // RGBA8 640x480 in 1024x512".
    const std::string what = std::string("texture ") + FormatName(format) + " " +
                             Size(width, height) + " in " + Size(hardwareWidth, hardwareHeight);
    if (width == 0 || height == 0)
        throw HostError(what + ": empty");
    // Checked per axis: 640x480 in 1024x512 passes, while 640x600 in 1024x512 throws on the
    // height.
    if (width > hardwareWidth || height > hardwareHeight)
        throw HostError(what + ": the used region exceeds the allocation");

    GlErrorCheck errors;
    GLuint name = 0;
    glGenTextures(1, &name);
    // Stored at once, so the name is recorded even before the allocation is known to succeed.
    handle_ = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Null data allocates the storage with undefined contents, and the padding beyond the used
    // region stays undefined, because Upload writes only width x height.
    if (format == PixelFormat::RGBA8)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hardwareWidth),
                     static_cast<GLsizei>(hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, static_cast<GLsizei>(hardwareWidth),
                     static_cast<GLsizei>(hardwareHeight), 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    // A non-empty result is taken to mean GL refused one of the calls above, most likely the
    // allocation.
    const std::string raised = errors.Raised();
    if (!raised.empty()) {
        // A constructor that throws never runs its destructor, so the name is freed here, and
        // handle_ is cleared along with it.
        glDeleteTextures(1, &name);
        handle_ = 0;
        throw HostError(what + ": GL refused the allocation (" + raised + ")");
    }
}

Texture::~Texture()
{
    // Zero after a move or after a failed allocation, so nothing is deleted twice.
    if (handle_) {
        const GLuint name = handle_;
        glDeleteTextures(1, &name);
    }
}

// The sizes are copied while the handle is exchanged, so the source keeps its sizes but gets
// handle 0.
Texture::Texture(Texture&& other) noexcept
    : format_(other.format_), width_(other.width_), height_(other.height_),
      hardwareWidth_(other.hardwareWidth_), hardwareHeight_(other.hardwareHeight_),
      handle_(std::exchange(other.handle_, 0u))
{
}

Texture& Texture::operator=(Texture&& other) noexcept
{
    // Swapping passes this object's old texture to `other`, whose destructor then deletes it.
    if (this != &other) {
        std::swap(format_, other.format_);
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        std::swap(hardwareWidth_, other.hardwareWidth_);
        std::swap(hardwareHeight_, other.hardwareHeight_);
        std::swap(handle_, other.handle_);
    }
    return *this;
}

void Texture::SetFilter(Filter filter)
{
    const GLint mode = filter == Filter::Linear ? GL_LINEAR : GL_NEAREST;
    // Texture 0 is left bound afterwards, not whatever was bound before.
    glBindTexture(GL_TEXTURE_2D, handle_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture::Upload(const std::vector<uint8_t>& rgba)
{
    // The overload fixes the element type, so a byte vector given to an RGBA32F texture throws in
    // UploadPixels.
    UploadPixels(rgba.data(), rgba.size(), PixelFormat::RGBA8);
}

void Texture::Upload(const std::vector<float>& rgba)
{
    UploadPixels(rgba.data(), rgba.size(), PixelFormat::RGBA32F);
}

void Texture::UploadPixels(const void* pixels, std::size_t count, PixelFormat given)
{
    if (given != format_)
        throw HostError(std::string("upload of ") + FormatName(given) + " pixels into an " +
                        FormatName(format_) + " texture");
    // The count is in values, not bytes: a 2x2 texture takes 16 values, whether bytes or floats.
    const std::size_t expected = std::size_t(width_) * height_ * 4;
    if (count != expected)
        throw HostError("upload of " + std::to_string(count) + " values into a " +
                        Size(width_, height_) + " texture, which takes " +
                        std::to_string(expected));
    glBindTexture(GL_TEXTURE_2D, handle_);
    // RGBA rows are whole multiples of four bytes, so the default unpack
    // alignment already reads them tightly packed.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width_),
                    static_cast<GLsizei>(height_), GL_RGBA,
                    format_ == PixelFormat::RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

FFGLTextureStruct Texture::Record() const
{
    // Aggregate initialisation fills the fields in their declaration order with the used size, the
    // allocated size and the GL name.
    return FFGLTextureStruct{width_, height_, hardwareWidth_, hardwareHeight_, handle_};
}

}  // namespace frayline
