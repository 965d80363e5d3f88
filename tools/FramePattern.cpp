#include "tools/FramePattern.h"

#include "tools/UsageError.h"

namespace frayline {
namespace {

// One conversion of a frame pattern: where it starts, its length and width.
struct Conversion {
    std::size_t position = std::string::npos;
    std::size_t length = 0;
    int width = 0;
};

// Finds the pattern's conversion; "%%" stands for a percent sign. Throws
// for anything else after a '%' and for a second conversion.
Conversion FindConversion(const std::string& pattern)
{
    Conversion found;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        std::size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') {
            i = j;
            continue;
        }
        int width = 0;
        if (j < pattern.size() && pattern[j] == '0') {
            ++j;
            if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9')
                width = pattern[j++] - '0';
            else
                j = pattern.size();
        }
        if (j >= pattern.size() || pattern[j] != 'd')
            throw UsageError("output name '" + pattern +
                             "': use %d or %0Nd (N from 1 to 9) for the frame number");
        if (found.position != std::string::npos)
            throw UsageError("output name '" + pattern + "': more than one frame number");
        found = Conversion{i, j + 1 - i, width};
        i = j;
    }
    return found;
}

std::string Unescape(const std::string& text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return plain;
}

}  // namespace

bool HasFrameNumber(const std::string& pattern)
{
    return FindConversion(pattern).position != std::string::npos;
}

std::string FramePath(const std::string& pattern, uint32_t index)
{
    Conversion conversion = FindConversion(pattern);
    std::string path = pattern;
    if (conversion.position == std::string::npos) {
        // "out.png" becomes "out-%04d.png"; a dot before the last slash is
        // part of a directory, not an extension.
        std::size_t dot = path.rfind('.');
        const std::size_t slash = path.rfind('/');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
            dot == slash + 1)
            dot = path.size();
        path.insert(dot, "-%04d");
        conversion = Conversion{dot + 1, 4, 4};
    }
    std::string number = std::to_string(index);
    if (int(number.size()) < conversion.width)
        number.insert(0, conversion.width - number.size(), '0');
    return Unescape(path.substr(0, conversion.position)) + number +
           Unescape(path.substr(conversion.position + conversion.length));
}

}  // namespace frayline
