/*
 * Builds an input texture whose texels encode their own centre coordinates along with a varying
 * blue and alpha, runs one plugin frame into a float target while checking the GL state left
 * behind, and compares each read-back pixel with the CPU shader model. TexelColour and TexelAlpha
 * define what each texel holds; CoordinateTexture uploads exactly those values, and MatchesModel
 * recomputes them to predict both the model's input colour and the alpha of whichever texel was
 * fetched. ExpectedTexel turns a coordinate into a texel index the same way on both sides of the
 * comparison.
 */
#include "support/PixelFixture.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "host/RenderTarget.h"
#include "platform/GL.h"

namespace frayline::pixels {
namespace {

float Centre(uint32_t index, uint32_t size)
{
    // Computed in double, then narrowed to the float the texture stores; e.g. index 2 of 4 gives
    // 2.5 / 4 = 0.625.
    return static_cast<float>((index + 0.5) / size);
}

float Blue(uint32_t i, uint32_t j)
{
    // Cycles through 32 levels from 0 to 1; e.g. (1, 1) gives 20/31. A step along either axis adds
    // 7 or 13 modulo 32, never 0, so neighbours always differ.
    return static_cast<float>((i * 7 + j * 13) % 32) / 31.0f;
}

GLint Integer(GLenum name)
{
    // Starts at -1, which matches none of the states checked, so a query that writes nothing fails
    // the check.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// The band around an integer in which fract()'s argument may fall on the
// other side in single precision. The sine's argument is a sum of terms each
// rounded a few times in float (2^-24 relative), so its error follows the
// largest term; llvmpipe's sin adds a little absolute error; the sine's
// amplitude scales both. Measured on llvmpipe against this model: the sine's
// argument strays by up to 1e-7 of its largest term (2.5e-4 at 3000), and
// fract()'s argument by up to 1.2e-3 there at amplitude 5. The band below is
// about ten times that.
double DiscontinuityBand(const model::Uniforms& u, double x, double t)
{
    // At least pi, so the band never shrinks to nothing; e.g. frequence 1 and x 10 give about 7257
    // as the largest term, and with nStr 1 the band is 5.01 * (0.007257 + 0.00001), about 0.0364.
    const double largest = std::max(
        {std::fabs(u.frequence * x * 231.0 * model::PI), std::fabs(t * model::PI), model::PI});
    return std::fabs(u.nStr * 5.0 + 0.01) * (largest * 1e-6 + 1e-5);
}

bool NearInteger(double value, double band)
{
    // Distance to the nearest integer, so both 2.9999 and 3.0001 count as near 3 for a band of
    // 0.001.
    return std::fabs(value - std::round(value)) < band;
}

}  // namespace

model::Rgb TexelColour(uint32_t i, uint32_t j, uint32_t hardwareWidth, uint32_t hardwareHeight)
{
    return model::Rgb{Centre(i, hardwareWidth), Centre(j, hardwareHeight), Blue(i, j)};
}

float TexelAlpha(uint32_t i, uint32_t j)
{
    // 1 + (n mod 15) runs from 1 to 15, so the alpha runs from 1/16 to 15/16; e.g. (2, 1) gives 1
    // + 13 = 14, hence 14/16. Every value is exact in float.
    return static_cast<float>(1 + (i * 5 + j * 3) % 15) / 16.0f;
}

Texture CoordinateTexture(uint32_t width, uint32_t height, uint32_t hardwareWidth,
                          uint32_t hardwareHeight)
{
    Texture texture(PixelFormat::RGBA32F, width, height, hardwareWidth, hardwareHeight);
    std::vector<float> texels;
    // Row-major with j outer, four floats per texel, as glTexSubImage2D expects: row 0 first.
    texels.reserve(std::size_t(hardwareWidth) * hardwareHeight * 4);
    for (uint32_t j = 0; j < hardwareHeight; ++j) {
        for (uint32_t i = 0; i < hardwareWidth; ++i) {
            texels.push_back(Centre(i, hardwareWidth));
            texels.push_back(Centre(j, hardwareHeight));
            texels.push_back(Blue(i, j));
            texels.push_back(TexelAlpha(i, j));
        }
    }
    // Texture::Upload fills the used region only; this fills the allocation.
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(hardwareWidth),
                    static_cast<GLsizei>(hardwareHeight), GL_RGBA, GL_FLOAT, texels.data());
    // Leaves no texture bound on the active unit.
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

Texture CoordinateTexture(uint32_t width, uint32_t height)
{
    // The allocation is exactly the used region.
    return CoordinateTexture(width, height, width, height);
}

Frame RenderThrough(PlugMainFunction entry, uintptr_t instance, const FFGLTextureStruct& input,
                    uint32_t width, uint32_t height, MixedValue* answer)
{
    // A new float target for each frame, cleared to zero, so any pixel the plugin does not draw
    // reads back as 0 in every channel, alpha included.
    RenderTarget target(PixelFormat::RGBA32F, width, height);
    target.Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Copied so the plugin gets a pointer to a local that lives through the call, and the caller's
    // struct is left as it was.
    FFGLTextureStruct texture = input;
    FFGLTextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct record{1, textures, target.Handle()};
    // Checked first, so an error already pending is not blamed on the plugin.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "before the frame";
    // Unit 1 is left active as the header says a host does, so a plugin that assumes unit 0, or
    // fails to restore the unit, shows in the checks below.
    glActiveTexture(GL_TEXTURE1);
    const MixedValue result =
        entry(FF_PROCESSOPENGL, reinterpret_cast<MixedValue>(&record), instance);
    if (answer != nullptr)
        *answer = result;

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "left by the frame";
    // The result picks the state expected: after anything other than FF_SUCCESS, unit 1 must still
    // be active and the texture binding is not checked.
    if (static_cast<uint32_t>(result) == FF_SUCCESS) {
        EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0) << "after a drawn frame";
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0) << "after a drawn frame";
        EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0) << "after a drawn frame";
    } else {
        EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1) << "after a frame that failed";
        EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0) << "after a frame that failed";
    }
    // Unit 0 is put back for the next test whatever the plugin left.
    glActiveTexture(GL_TEXTURE0);
    return Frame{width, height, target.ReadRGBA32F()};
}

model::Uniforms AsUploaded(model::Uniforms u)
{
    // Rounding through float matches what a float uniform upload receives; e.g. 0.1 becomes
    // 0.100000001490116.
    auto round = [](double& value) { value = static_cast<float>(value); };
    for (int axis = 0; axis < 2; ++axis) {
        round(u.distortion[axis]);
        round(u.strength[axis]);
        round(u.time[axis]);
    }
    round(u.frequence);
    round(u.nStr);
    return u;
}

int32_t ExpectedTexel(double coordinate, uint32_t hardwareSize)
{
    // floor of coordinate times size, clamped to [0, size - 1]; with size 4, -0.2 gives 0, and 1.0
    // gives 4, clamped to 3.
    const double texel = std::floor(coordinate * hardwareSize);
    return static_cast<int32_t>(std::clamp(texel, 0.0, hardwareSize - 1.0));
}

testing::AssertionResult MatchesModel(const Frame& frame, const Texture& input, const Quad& quad,
                                      const model::Uniforms& uniforms, InputAlpha alpha)
{
    // Hardware sizes, because texel indices and the stored coordinates are relative to the whole
    // allocation.
    const uint32_t size[2] = {input.HardwareWidth(), input.HardwareHeight()};
    std::size_t mismatches = 0;
    std::size_t excused = 0;
    std::ostringstream report;
    report.precision(9);

    for (uint32_t py = 0; py < frame.height; ++py) {
        for (uint32_t px = 0; px < frame.width; ++px) {
            const float* pixel = &frame.rgba[(std::size_t(py) * frame.width + px) * 4];
            // The coordinate interpolated at the pixel's centre; e.g. px 0 of a 4-wide frame with
            // maxS 1 gives 0.125.
            const double s = (px + 0.5) / frame.width * quad.maxS;
            const double t = (py + 0.5) / frame.height * quad.maxT;
            // The undisplaced texel, which the shader reads for the colour.
            const model::Rgb colour =
                TexelColour(static_cast<uint32_t>(ExpectedTexel(s, size[0])),
                            static_cast<uint32_t>(ExpectedTexel(t, size[1])), size[0], size[1]);
            const model::Lookup lookup = model::Main(uniforms, s, t, colour);

            const double coordinate[2] = {lookup.x, lookup.y};
            // The alpha of the texel actually fetched, whichever that is.
            const float expectedAlpha =
                alpha == InputAlpha::Opaque
                    ? 1.0f
                    : TexelAlpha(static_cast<uint32_t>(ExpectedTexel(pixel[0], size[0])),
                                 static_cast<uint32_t>(ExpectedTexel(pixel[1], size[1])));
            // Alpha must match exactly, with no tolerance: both sides are the same float, so any
            // blending or lost alpha shows.
            bool wrong = pixel[3] != expectedAlpha;
            for (int axis = 0; axis < 2; ++axis) {
                // Red and green hold the fetched texel's centre coordinate, so floor(value * size)
                // recovers its index; e.g. 0.625 at size 4 gives texel 2.
                const int32_t fetched = static_cast<int32_t>(std::floor(pixel[axis] * size[axis]));
                const int32_t expected = ExpectedTexel(coordinate[axis], size[axis]);
                if (std::abs(fetched - expected) <= 1)
                    continue;
                // Excused only for an axis with nonzero distortion whose fract() argument lies
                // within the band of an integer; each excused axis counts on its own.
                if (uniforms.distortion[axis] != 0.0 &&
                    NearInteger(
                        lookup.fractArgument[axis],
                        DiscontinuityBand(uniforms, lookup.randX[axis], lookup.randT[axis]))) {
                    ++excused;
                    continue;
                }
                wrong = true;
            }
            // Every mismatching pixel is counted, but only the first eight are described in the
            // report.
            if (wrong && ++mismatches <= 8) {
                report << "\n  pixel (" << px << ", " << py << ") at (" << s << ", " << t
                       << "): fetched texel (" << std::floor(pixel[0] * size[0]) << ", "
                       << std::floor(pixel[1] * size[1]) << ") alpha " << pixel[3] << " (expected "
                       << expectedAlpha << "), model (" << ExpectedTexel(lookup.x, size[0]) << ", "
                       << ExpectedTexel(lookup.y, size[1]) << ") from (" << lookup.x << ", "
                       << lookup.y << "), fract arguments " << lookup.fractArgument[0] << ", "
                       << lookup.fractArgument[1];
            }
        }
    }

    // Two axes per pixel; e.g. a 64 x 64 frame has 8192 axes, so at most 81 may be excused.
    const std::size_t axes = std::size_t(frame.width) * frame.height * 2;
    if (mismatches == 0 && excused * 100 < axes)
        return testing::AssertionSuccess() << excused << " pixel axes excused at fract()";
    return testing::AssertionFailure()
           << mismatches << " of " << frame.width * frame.height
           << " pixels differ from the model, " << excused << " of " << axes
           << " pixel axes excused at fract() (fewer than 1% may be)" << report.str();
}

}  // namespace frayline::pixels
