/*
 * Reads a frame back from the GL without waiting at once. The constructor allocates `bytes` of
 * stream-read storage. Read queues glReadPixels of the lower-left width×height RGBA8 pixels into
 * that storage. Map returns those pixels, and Unmap gives the mapping back before the next Read.
 * Every method binds the buffer only around its own calls and then unbinds it. mapped_ records
 * whether an Unmap is still owed, and the destructor settles it.
 */
#include "tools/PixelPackBuffer.h"

#include <string>

#include "host/GLCheck.h"
#include "host/HostError.h"
#include "platform/GL.h"

#ifndef GL_PIXEL_PACK_BUFFER
#define GL_PIXEL_PACK_BUFFER 0x88EB
#endif

namespace frayline {

PixelPackBuffer::PixelPackBuffer(std::size_t bytes) : bytes_(bytes)
{
    // Raised() is empty when the GL calls after this raised no error.
    GlErrorCheck errors;
    GLuint name = 0;
    glGenBuffers(1, &name);
    name_ = name;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, name);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    // Left bound, the buffer would make any later glReadPixels elsewhere write into it at an
    // offset instead of into client memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    const std::string raised = errors.Raised();
    if (!raised.empty()) {
        // The destructor does not run when a constructor throws, so the name is deleted here.
        glDeleteBuffers(1, &name);
        name_ = 0;
        throw HostError("pixel pack buffer of " + std::to_string(bytes) + " bytes: " + raised);
    }
}

PixelPackBuffer::~PixelPackBuffer()
{
    if (mapped_)
        Unmap();
    const GLuint name = name_;
    glDeleteBuffers(1, &name);
}

void PixelPackBuffer::Read(uint32_t width, uint32_t height)
{
    // 1920×1080 needs 8,294,400 bytes. The product is taken in size_t so that it cannot wrap in 32
    // bits.
    if (std::size_t(width) * height * 4 > bytes_)
        throw HostError("read-back of " + std::to_string(width) + "x" + std::to_string(height) +
                        " into a buffer of " + std::to_string(bytes_) + " bytes");
    glBindBuffer(GL_PIXEL_PACK_BUFFER, name_);
    // With a pack buffer bound, the last argument is an offset into it.
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

const uint8_t* PixelPackBuffer::Map()
{
    GlErrorCheck errors;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, name_);
    const void* pixels = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (!pixels) {
        const std::string raised = errors.Raised();
        throw HostError("cannot map the read-back buffer (" +
                        (raised.empty() ? "no GL error" : raised) + ")");
    }
    // This is set only after a successful map, so the destructor never unmaps a buffer that has no
    // mapping.
    mapped_ = true;
    return static_cast<const uint8_t*>(pixels);
}

void PixelPackBuffer::Unmap()
{
    glBindBuffer(GL_PIXEL_PACK_BUFFER, name_);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    mapped_ = false;
}

}  // namespace frayline
