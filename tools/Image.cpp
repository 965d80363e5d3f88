#include "tools/Image.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "host/HostError.h"
#include "tools/Interruption.h"
#include "tools/OutputFile.h"
#include "tools/StandardStreams.h"

namespace frayline {
namespace {

// libpng reports errors by longjmp. Every function below that calls into it
// sets its jump point first and keeps no object with a destructor in its
// frame, so a jump skips nothing; the C++ side around them owns the memory.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;           // where a PNG is written
    const uint8_t* data = nullptr;  // the whole file, when reading
    std::size_t size = 0;
    std::size_t offset = 0;
    const char* prefix = "";  // put before libpng's own messages
    char message[256] = "";
};

void OnError(png_structp png, png_const_charp text)
{
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    if (state->message[0] == '\0')
        std::snprintf(state->message, sizeof state->message, "%s%s", state->prefix, text);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp)
{
}

// While reading, a warning about the pixels or the stream that holds them
// ("IDAT: incorrect data check", "Extra compressed data") means the
// picture may be garbled: the file is refused. Warnings about ancillary
// chunks (text, colour profiles) leave the pixels alone.
void OnReadWarning(png_structp png, png_const_charp text)
{
    const std::string warning = text;
    if (warning.find("IDAT") != std::string::npos || warning.find("data") != std::string::npos ||
        warning.find("compress") != std::string::npos)
        png_error(png, text);
}

void ReadData(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (state->size - state->offset >= length) {
        std::memcpy(data, state->data + state->offset, length);
        state->offset += length;
        return;
    }
    std::snprintf(state->message, sizeof state->message, "corrupt PNG: the file ends early");
    png_error(png, state->message);
}

void WriteData(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, state->file) != length) {
        std::snprintf(state->message, sizeof state->message, "%s", std::strerror(errno));
        png_error(png, state->message);
    }
}

void FlushData(png_structp)
{
}

// Reads the header and asks libpng for 8-bit RGBA whatever the file holds.
// Refuses, before any pixel is decoded or allocated, a picture larger than
// `largest` on a side and one whose pixels the file is too small to hold.
bool ReadHeader(PngState& state, uint32_t largest, uint32_t* width, uint32_t* height)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_read_fn(state.png, &state, ReadData);
    png_set_sig_bytes(state.png, 8);
    // Checksum and stream errors that libpng would only warn about are
    // errors here: a picture is either read whole or refused.
    png_set_benign_errors(state.png, 0);
    png_set_user_limits(state.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(state.png, state.info);
    const uint32_t declaredWidth = png_get_image_width(state.png, state.info);
    const uint32_t declaredHeight = png_get_image_height(state.png, state.info);
    if (declaredWidth > largest || declaredHeight > largest) {
        std::snprintf(state.message, sizeof state.message,
                      "the picture is %ux%u, larger than the largest texture (%u)", declaredWidth,
                      declaredHeight, largest);
        png_longjmp(state.png, 1);
    }
    // Deflate packs at most 1032 bytes into one: a stream shorter than the
    // filtered rows over that ratio cannot hold them.
    const uint64_t rowBytes = (uint64_t(declaredWidth) * png_get_channels(state.png, state.info) *
                                   png_get_bit_depth(state.png, state.info) +
                               7) /
                              8;
    const uint64_t filtered = (rowBytes + 1) * declaredHeight;
    const uint64_t slack = 64 * uint64_t(declaredHeight);  // interlaced passes add rows
    if (filtered > (uint64_t(state.size) + slack) * 1032 + 4096) {
        std::snprintf(state.message, sizeof state.message,
                      "corrupt PNG: a %ux%u picture cannot fit in a file of %zu bytes",
                      declaredWidth, declaredHeight, state.size);
        png_longjmp(state.png, 1);
    }
    png_set_expand(state.png);    // palette to RGB, low-bit grey to 8, tRNS to alpha
    png_set_scale_16(state.png);  // 16 to 8 bits, rounded
    png_set_gray_to_rgb(state.png);
    png_set_add_alpha(state.png, 0xFF, PNG_FILLER_AFTER);  // only where there is none
    png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    *width = png_get_image_width(state.png, state.info);
    *height = png_get_image_height(state.png, state.info);
    if (png_get_rowbytes(state.png, state.info) != std::size_t(*width) * 4)
        png_error(state.png, "unexpected row layout after conversion");
    return true;
}

bool ReadRows(PngState& state, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_read_image(state.png, rows);
    png_read_end(state.png, nullptr);
    return true;
}

bool WriteRows(PngState& state, uint32_t width, uint32_t height, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_write_fn(state.png, &state, WriteData, FlushData);
    png_set_IHDR(state.png, state.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state.png, state.info);
    png_write_image(state.png, rows);
    png_write_end(state.png, nullptr);
    return true;
}

std::vector<png_bytep> RowPointers(uint8_t* pixels, uint32_t width, uint32_t height)
{
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = pixels + std::size_t(y) * width * 4;
    return rows;
}

[[noreturn]] void CannotRead(const std::string& path, const std::string& why)
{
    throw HostError("cannot read " + path + ": " + why);
}

}  // namespace

Image::Image(uint32_t width, uint32_t height)
    : width(width), height(height), rgba(std::size_t(width) * height * 4, 0)
{
}

std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> flipped(rgba.size());
    const std::size_t row = std::size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&flipped[(height - 1 - y) * row], &rgba[y * row], row);
    return flipped;
}

namespace {

// The whole of a file or of standard input ("-"), so that its size is
// known before its header is believed.
std::vector<uint8_t> ReadAll(const std::string& path, const std::string& name)
{
    const bool standardInput = path == "-";
    int descriptor = STDIN_FILENO;
    if (standardInput) {
        if (StandardStreams::Closed(STDIN_FILENO))
            CannotRead(name, "it is closed");
        if (isatty(STDIN_FILENO))
            CannotRead(name, "it is a terminal: pipe a PNG in");
    } else {
        descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            CannotRead(name, std::strerror(errno));
    }
    std::vector<uint8_t> bytes;
    std::size_t used = 0;
    for (;;) {
        if (bytes.size() - used < 65536)
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 16));
        const ssize_t n = read(descriptor, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR && !Interruption::Signal())
            continue;
        if (n < 0) {
            const int error = errno;
            if (!standardInput)
                close(descriptor);
            Interruption::Check();
            CannotRead(name, std::strerror(error));
        }
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    if (!standardInput)
        close(descriptor);
    bytes.resize(used);
    return bytes;
}

}  // namespace

PngFile LoadPng(const std::string& path)
{
    PngFile file;
    file.name = path == "-" ? "standard input" : path;
    file.bytes = ReadAll(path, file.name);
    if (file.bytes.size() < 8 || png_sig_cmp(file.bytes.data(), 0, 8) != 0)
        CannotRead(file.name, "not a PNG file");
    return file;
}

Image ReadPng(const std::string& path, uint32_t largest)
{
    return DecodePng(LoadPng(path), largest);
}

Image DecodePng(const PngFile& file, uint32_t largest)
{
    const std::string& name = file.name;
    const std::vector<uint8_t>& bytes = file.bytes;
    PngState state;
    state.prefix = "corrupt PNG: ";
    state.data = bytes.data();
    state.size = bytes.size();
    state.offset = 8;
    struct Closer {
        PngState& state;
        ~Closer()
        {
            png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
        }
    } closer{state};

    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnReadWarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    if (!state.png || !state.info)
        CannotRead(name, "out of memory");

    uint32_t width = 0, height = 0;
    if (!ReadHeader(state, largest, &width, &height))
        CannotRead(name, state.message);
    Image image(width, height);
    std::vector<png_bytep> rows = RowPointers(image.rgba.data(), width, height);
    if (!ReadRows(state, rows.data()))
        CannotRead(name, state.message);
    return image;
}

namespace {

// Encodes `image` into `descriptor`, which is closed on every path.
// Returns "" or why it failed.
std::string Encode(int descriptor, const Image& image)
{
    PngState state;
    state.file = fdopen(descriptor, "wb");
    if (!state.file) {
        const int error = errno;
        close(descriptor);
        return std::strerror(error);
    }
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);

    // libpng reads the rows without changing them; its interface is not const.
    std::vector<png_bytep> rows =
        RowPointers(const_cast<uint8_t*>(image.rgba.data()), image.width, image.height);
    bool written =
        state.png && state.info && WriteRows(state, image.width, image.height, rows.data());
    std::string why = state.png && state.info ? state.message : "out of memory";
    png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
    if (written && std::fflush(state.file) != 0) {
        written = false;
        why = std::strerror(errno);
    }
    if (std::fclose(state.file) != 0 && written) {
        written = false;
        why = std::strerror(errno);
    }
    return written ? "" : why;
}

}  // namespace

void WritePng(const std::string& path, const Image& image)
{
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t(image.width) * image.height * 4)
        CannotWrite(path == "-" ? "standard output" : path, "empty or inconsistent image");
    WriteOutputFile(path, [&image](int descriptor) { return Encode(descriptor, image); });
}

}  // namespace frayline
