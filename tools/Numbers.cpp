/*
 * Turns command-line text into numbers. Each parser trims blanks first and throws UsageError
 * naming `what` and quoting the text. ParseFloat builds on ParseNumber, and ParseCount builds on
 * IsDigits.
 */
#include "tools/Numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "host/PluginEffect.h"  // Trim
#include "tools/UsageError.h"

namespace frayline {

double ParseNumber(const std::string& text, const std::string& what)
{
    const std::string trimmed = Trim(text);
    const char* begin = trimmed.c_str();
    char* end = nullptr;
    errno = 0;
    // The parse must use up the whole trimmed text, so "4s" and "1 2" fail. isfinite refuses "inf"
    // and "nan", and ERANGE refuses values strtod reports as out of range.
    const double value = std::strtod(begin, &end);
    if (trimmed.empty() || end != begin + trimmed.size() || !std::isfinite(value) ||
        errno == ERANGE)
        throw UsageError(what + ": '" + text + "' is not a number");
    return value;
}

float ParseFloat(const std::string& text, const std::string& what)
{
    const double value = ParseNumber(text, what);
    // 1e39 is a finite double but larger than the largest float, so it is refused here.
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        throw UsageError(what + ": '" + text +
                         "' is not a number a 32-bit float holds (at most 3.4e38 either way)");
    return float(value);
}

bool IsDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

uint32_t ParseCount(const std::string& text, const std::string& what, uint32_t low, uint32_t high)
{
    const std::string trimmed = Trim(text);
    if (!IsDigits(trimmed))
        throw UsageError(what + ": '" + text + "' is not a whole number");
    const unsigned long long value =
        trimmed.size() > 10 ? ~0ull : std::strtoull(trimmed.c_str(), nullptr, 10);
    if (value < low || value > high)
        throw UsageError(what + ": " + trimmed + " is out of range (" + std::to_string(low) +
                         " to " + std::to_string(high) + ")");
    return uint32_t(value);
}

}  // namespace frayline
