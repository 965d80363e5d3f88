/*
 * Loads a plugin binary through PluginLibrary, initialises it, checks that it answers 1 for OpenGL
 * processing, and reads each parameter's index, name, type and default into parameters_ once. The
 * destructor deinitialises it. Title builds a display string from the info records. PluginBeside
 * locates the binary next to a module, and Trim strips spaces and tabs at both ends.
 */
#include "host/PluginEffect.h"

#include <cstring>

#include "host/HostError.h"

namespace frayline {

std::string PluginBeside(const std::string& modulePath)
{
    // Only '/' counts as a separator here. "module.so" gives "./frayline.ffgl", and
    // "/usr/lib/x/m.so" gives "/usr/lib/x/frayline.ffgl".
    const std::size_t slash = modulePath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : modulePath.substr(0, slash)) +
           "/frayline.ffgl";
}

namespace {

// A fixed-size name field, which need not be terminated.
std::string Field(const void* bytes, std::size_t size)
{
    const char* text = static_cast<const char*>(bytes);
    // strnlen stops at size, so an unterminated field yields exactly size characters and nothing
    // past it is read.
    return std::string(text, strnlen(text, size));
}

}  // namespace

PluginEffect::PluginEffect(const std::string& path, PluginClock clock) : library_(path, clock)
{
    // A failed Initialise throws before the try, so Deinitialise is called only for a plugin that
    // did initialise.
    if (library_.Initialise() != FF_SUCCESS)
        throw HostError("the plugin " + path + " failed to initialise");
    try {
        if (library_.PluginCaps(FF_CAP_PROCESSOPENGL) != 1)
            throw HostError("the plugin " + path + " does not draw with OpenGL");
        const uint32_t count = library_.NumParameters();
        if (count == FF_FAIL)
            throw HostError("the plugin " + path + " does not say how many parameters it has");
        for (uint32_t i = 0; i < count; ++i) {
            const char* name = library_.ParameterName(i);
            // The low 32 bits of the answer hold the float's bit pattern, and memcpy reinterprets
            // them: 0x3F000000 gives 0.5.
            const MixedValue defaultBits = library_.ParameterDefault(i);
            float defaultValue = 0.0f;
            const uint32_t low = static_cast<uint32_t>(defaultBits);
            std::memcpy(&defaultValue, &low, sizeof defaultValue);
            parameters_.push_back(
                {i, name ? Field(name, 16) : "", library_.ParameterType(i), defaultValue});
        }
    } catch (...) {
        // Balances the successful Initialise on every throw, then passes the error on.
        library_.Deinitialise();
        throw;
    }
}

PluginEffect::~PluginEffect()
{
    library_.Deinitialise();
}

std::string PluginEffect::Title() const
{
    std::string title = "(unnamed plugin)";
    // Without an info record the title stays "(unnamed plugin)". The version is added only when
    // the extended record is there too.
    if (const PluginInfoStruct* info = library_.GetInfo()) {
        title = Field(info->PluginName, sizeof info->PluginName);
        if (const PluginExtendedInfoStruct* extended = library_.GetExtendedInfo())
            title += " " + std::to_string(extended->PluginMajorVersion) + "." +
                     std::to_string(extended->PluginMinorVersion);
        title += " (" + Field(info->PluginUniqueID, sizeof info->PluginUniqueID) + ")";
    }
    return title;
}

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    // When first is found, find_last_not_of is found as well. For "  X Speed\t": first is 2, last
    // is 8, and substr(2, 7) gives "X Speed".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace frayline
