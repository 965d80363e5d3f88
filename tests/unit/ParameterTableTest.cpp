// The parameter table, the base plugin's display texts and input status, the
// effect's value table, and the descriptor's fixed fields, in-process.

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "effect/Skewgrain.h"
#include "plugin/CFFGLPluginDescriptor.h"
#include "plugin/CFFGLPluginManager.h"
#include "plugin/CFreeFrameGLPlugin.h"

namespace {

// The string takes exactly size bytes, embedded zeros included. A fixed field without a terminator
// can therefore be compared whole.
std::string Field(const char* bytes, size_t size)
{
    return std::string(bytes, size);
}

// Declared defaults are clamped into [0, 1]: for example, 1.5 is stored as 1.0 and -FLT_MAX as
// 0.0. The comparison of bit patterns also shows that -0.0 keeps its sign.
TEST(ParameterTable, DefaultsAreClampedButNaNAndNegativeZeroPass)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float declared;
        float stored;
    };
    const Case cases[] = {{1.5f, 1.0f},   {-0.5f, 0.0f},   {0.25f, 0.25f},  {1.0f, 1.0f},
                          {-0.0f, -0.0f}, {FLT_MAX, 1.0f}, {-FLT_MAX, 0.0f}};
    CFFGLPluginManager table;
    uint32_t index = 0;
    for (const Case& c : cases)
        table.DeclareParameter(index++, "p", FF_TYPE_STANDARD, c.declared);
    // NaN is declared at index 7, right after the seven cases, and is read back at the same index
    // after the loop.
    table.DeclareParameter(index, "nan", FF_TYPE_STANDARD, nan);

    index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        // Bit patterns, so that -0.0 is told from 0.0.
        EXPECT_EQ(table.ParameterDefault(index++), FloatBits(c.stored));
    }
    // The default comes back as a 32-bit pattern in a MixedValue, so it is narrowed to 32 bits
    // before being turned back into a float.
    EXPECT_TRUE(std::isnan(BitsFloat(static_cast<uint32_t>(table.ParameterDefault(index)))));
}

// A name shorter than 16 bytes is padded with zeros, one of exactly 16 fills the field with no
// terminator, and a longer one is cut to its first 16 bytes. A leading space is kept.
TEST(ParameterTable, NamesAreCopiedIntoSixteenBytes)
{
    CFFGLPluginManager table;
    table.DeclareParameter(0, " X Distortion", FF_TYPE_STANDARD, 0.0f);
    table.DeclareParameter(1, "Sixteen chars 16", FF_TYPE_STANDARD, 0.0f);
    table.DeclareParameter(2, "Twenty characters 20", FF_TYPE_STANDARD, 0.0f);

    // " X Distortion" is 13 bytes. The explicit length of 16 makes its three trailing zeros part
    // of the comparison.
    EXPECT_EQ(Field(table.ParameterName(0), 16), std::string(" X Distortion\0\0\0", 16));
    EXPECT_EQ(Field(table.ParameterName(1), 16), "Sixteen chars 16");
    EXPECT_EQ(Field(table.ParameterName(2), 16), "Twenty character");
}

// A duplicate index is kept as a second node, so the count is 2, but every lookup answers from the
// node declared first.
TEST(ParameterTable, LookupsTakeTheFirstNodeAndRefuseUndeclaredIndices)
{
    CFFGLPluginManager table;
    table.DeclareParameter(3, "first", FF_TYPE_STANDARD, 0.5f);
    table.DeclareParameter(3, "second", FF_TYPE_BOOLEAN, 0.0f);

    EXPECT_EQ(table.ParameterCount(), 2u);
    EXPECT_STREQ(table.ParameterName(3), "first");
    EXPECT_EQ(table.ParameterType(3), FF_TYPE_STANDARD);
    // This is the first node's default, compared as its bit pattern.
    EXPECT_EQ(table.ParameterDefault(3), 0x3F000000u);
    EXPECT_EQ(table.ParameterExtra1(3), 1u);
    EXPECT_EQ(table.ParameterExtra2(3), 0u);

    // Each of these indices fails: one below the declared index, one above it, and the all-ones
    // index. The default lookup's failure is the all-ones value rather than FF_FAIL.
    for (uint32_t undeclared : {0u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(undeclared);
        EXPECT_EQ(table.ParameterName(undeclared), nullptr);
        EXPECT_EQ(table.ParameterType(undeclared), FF_FAIL);
        EXPECT_EQ(table.ParameterDefault(undeclared), MixedValue(0xFFFFFFFFu));
        EXPECT_EQ(table.ParameterExtra1(undeclared), FF_FAIL);
        EXPECT_EQ(table.ParameterExtra2(undeclared), FF_FAIL);
    }
}

// The signed maximum is compared as unsigned: -1 acts as 0xFFFFFFFF, so every input up to
// 0xFFFFFFFE answers 1 and only 0xFFFFFFFF fails. With a maximum of 1, input 0 passes and input 1
// fails; a maximum of 0 refuses even input 0.
TEST(ParameterTable, InputStatusComparesUnsigned)
{
    struct Case {
        int32_t maximum;
        uint32_t input;
        uint32_t answer;
    };
    const Case cases[] = {
        {1, 0, 1},     {1, 1, FF_FAIL},      {1, 0xFFFFFFFFu, FF_FAIL},  {-1, 0, 1},
        {-1, 1000, 1}, {-1, 0xFFFFFFFEu, 1}, {-1, 0xFFFFFFFFu, FF_FAIL}, {0, 0, FF_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximum << " " << c.input);
        CFreeFrameGLPlugin plugin;
        plugin.SetMaximumInputs(c.maximum);
        EXPECT_EQ(plugin.InputStatus(c.input), c.answer);
    }
}

// Every instance formats into one shared static buffer. The pointer kept from first's call
// therefore reads second's text after second's call, and both pointers are equal.
TEST(DisplayText, FormatsTheOwnersValueInTheSharedBuffer)
{
    Skewgrain first;
    Skewgrain second;
    first.parameterOwner = &first;
    second.parameterOwner = &second;
    second.SetFloatValue(2, 0.75f);

    char* a = first.ParameterDisplayText(0);
    EXPECT_STREQ(a, "0.250000");
    char* b = second.ParameterDisplayText(2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, CFreeFrameGLPlugin::displayTextBuffer);
    EXPECT_STREQ(a, "0.750000");

    // Index 11 lies past the eleven parameters, so the answer is null.
    EXPECT_EQ(first.ParameterDisplayText(11), nullptr);
}

// The buffer holds the complete fixed-point text of ±FLT_MAX: up to 47 characters plus the
// terminator, with no truncation.
TEST(DisplayText, HoldsTheWholeTextOfTheLargestFloats)
{
    Skewgrain plugin;
    plugin.parameterOwner = &plugin;
    plugin.SetFloatValue(0, -FLT_MAX);
    EXPECT_STREQ(plugin.ParameterDisplayText(0), "-340282346638528859811704183484516925440.000000");
    plugin.SetFloatValue(0, FLT_MAX);
    EXPECT_STREQ(plugin.ParameterDisplayText(0), "340282346638528859811704183484516925440.000000");
}

// A plain constructed instance has no parameter owner, since only instantiation sets one, so
// display text answers null.
TEST(DisplayText, NoOwnerAnswersNull)
{
    Skewgrain plugin;
    EXPECT_EQ(plugin.parameterOwner, nullptr);
    EXPECT_EQ(plugin.ParameterDisplayText(0), nullptr);
}

// The first loop checks the eleven defaults bit for bit. The sets below show that values are
// stored as sent, while indices outside 0 to 10 are refused and read back as 0.
TEST(SkewgrainValues, DefaultsAndStorageAsSent)
{
    Skewgrain plugin;
    const float defaults[] = {0.25f, 0.0f, 0.5f, 0.5f, 0.25f, 0.25f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(FloatBits(plugin.GetFloatValue(i)), FloatBits(defaults[i])) << "index " << i;

    // Values are stored exactly as sent: no clamp, no rounding of switches.
    EXPECT_EQ(plugin.SetFloatValue(0, 1.5f), FF_SUCCESS);
    EXPECT_EQ(plugin.GetFloatValue(0), 1.5f);
    EXPECT_EQ(plugin.SetFloatValue(8, 0.5f), FF_SUCCESS);
    EXPECT_EQ(plugin.randomMode, 0.5f);
    EXPECT_EQ(plugin.SetFloatValue(10, -3.0f), FF_SUCCESS);
    EXPECT_EQ(plugin.colorInfluence, -3.0f);

    for (uint32_t index : {11u, 0xFFFFFFFFu}) {
        EXPECT_EQ(plugin.SetFloatValue(index, 9.0f), FF_FAIL);
        EXPECT_EQ(plugin.GetFloatValue(index), 0.0f);
    }
    // Only indices 0, 8 and 10 changed. The refused 9.0f was written nowhere.
    const float after[] = {1.5f, 0.0f, 0.5f, 0.5f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.0f, -3.0f};
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(plugin.GetFloatValue(i), after[i]) << "index " << i;
}

// Before any GL set-up, every uniform location is -1 and the program handle is 0.
TEST(SkewgrainValues, DeclaresElevenParametersAndOneInput)
{
    Skewgrain plugin;
    EXPECT_EQ(plugin.ParameterCount(), 11u);
    EXPECT_EQ(plugin.minimumInputs, 1);
    EXPECT_EQ(plugin.maximumInputs, 1);
    for (int32_t location : plugin.uniformLocations)
        EXPECT_EQ(location, -1);
    EXPECT_EQ(plugin.shader.programHandle, 0u);
}

// The descriptor's fixed fields: copied up to the terminator, zero after it,
// no terminator when the text fills the field.
TEST(Descriptor, CopiesNameAndIdIntoFixedFields)
{
    // Each descriptor constructed below becomes the current one, so the previous pointer is
    // restored once the inner scope has destroyed them.
    CFFGLPluginDescriptor* current = currentDescriptor;
    const char description[] = "words";
    {
        CFFGLPluginDescriptor sixteen(MakeInstance, "AB", "Sixteen chars 16", 1, 500, 1, 0, 0,
                                      description, "about", 0, nullptr);
        EXPECT_EQ(currentDescriptor, &sixteen);
        EXPECT_EQ(Field(reinterpret_cast<const char*>(sixteen.info.PluginName), 16),
                  "Sixteen chars 16");
        EXPECT_EQ(Field(reinterpret_cast<const char*>(sixteen.info.PluginUniqueID), 4),
                  std::string("AB\0\0", 4));
        // The description is copied: the text is equal but the address differs from the source
        // array.
        EXPECT_STREQ(sixteen.extendedInfo.Description, description);
        EXPECT_NE(sixteen.extendedInfo.Description, description);

        CFFGLPluginDescriptor twenty(MakeInstance, "ABCDEF", "Twenty characters 20", 1, 500, 1, 0,
                                     0, description, "about", 0, nullptr);
        EXPECT_EQ(Field(reinterpret_cast<const char*>(twenty.info.PluginName), 16),
                  "Twenty character");
        // The six-character ID is cut to its first four bytes, with no terminator.
        EXPECT_EQ(Field(reinterpret_cast<const char*>(twenty.info.PluginUniqueID), 4), "ABCD");
    }
    currentDescriptor = current;
}

// The extended data block is kept only with a size: a size without a block,
// or a block of size 0, stores 0 and null.
TEST(Descriptor, ExtendedDataNeedsASizeAndABlock)
{
    // Each case builds a descriptor, which becomes current, so the previous pointer is saved here
    // and restored after the loop.
    CFFGLPluginDescriptor* current = currentDescriptor;
    char block[8] = {};
    struct Case {
        uint32_t size;
        void* block;
        uint32_t storedSize;
        void* storedBlock;
    };
    const Case cases[] = {
        {16, nullptr, 0, nullptr},
        {0, block, 0, nullptr},
        {0, nullptr, 0, nullptr},
        {8, block, 8, block},  // referenced in place (left to the implementer)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size << (c.block != nullptr ? " with" : " without") << " a block");
        CFFGLPluginDescriptor descriptor(MakeInstance, "AB", "Name", 1, 500, 1, 0, 0, "words",
                                         "about", c.size, c.block);
        EXPECT_EQ(descriptor.extendedInfo.FreeFrameExtendedDataSize, c.storedSize);
        EXPECT_EQ(descriptor.extendedInfo.FreeFrameExtendedDataBlock, c.storedBlock);
    }
    currentDescriptor = current;
}

}  // namespace
