/*
 * Parses text of the form "VALUE@SECONDS,VALUE@SECONDS" into keyframes and gives a parameter's
 * value at any time from them. IsKeyframes picks which --set values go to ParseKeyframes.
 * ParseKeyframes checks every pair as it goes and throws at the first bad one. ValueAt counts on
 * what ParseKeyframes ensures: the list is not empty and its times strictly increase.
 */
#include "tools/Keyframes.h"

#include <cmath>

#include "host/PluginEffect.h"  // Trim
#include "tools/Numbers.h"
#include "tools/UsageError.h"

namespace frayline {

bool IsKeyframes(const std::string& text)
{
    return text.find('@') != std::string::npos;
}

std::vector<Keyframe> ParseKeyframes(const std::string& text, const std::string& what)
{
    std::vector<Keyframe> keyframes;
    std::size_t from = 0;
    while (true) {
        // Each pair runs from `from` to the next comma or to the end, so an empty pair (as in
        // "1@0,,2@3" or a trailing comma) has no '@' and is refused.
        const std::size_t comma = text.find(',', from);
        const std::string pair =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::size_t at = pair.find('@');
        const std::string shown = what + " keyframe '" + Trim(pair) + "'";
        if (at == std::string::npos || Trim(pair.substr(0, at)).empty() ||
            Trim(pair.substr(at + 1)).empty())
            throw UsageError(shown + ": expected VALUE@SECONDS, such as 0.8@4");
        const float value = ParseFloat(pair.substr(0, at), shown + " value");
        const double seconds = ParseNumber(pair.substr(at + 1), shown + " time");
        if (std::fabs(seconds) > MaximumSeconds)
            throw UsageError(shown + ": the time is out of range (within " +
                             std::to_string(uint32_t(MaximumSeconds)) + " seconds of set-up)");
        // Equal times are refused as well as falling ones, so ValueAt never divides by a zero gap.
        if (!keyframes.empty() && !(seconds > keyframes.back().seconds))
            throw UsageError(shown + ": times must increase from one keyframe to the next");
        keyframes.push_back({seconds, value});
        if (comma == std::string::npos)
            return keyframes;
        from = comma + 1;
    }
}

float ValueAt(const std::vector<Keyframe>& keyframes, double seconds)
{
    // A single keyframe, or any time at or before the first, gives the first value.
    if (seconds <= keyframes.front().seconds)
        return keyframes.front().value;
    for (std::size_t i = 0; i + 1 < keyframes.size(); ++i) {
        const Keyframe& a = keyframes[i];
        const Keyframe& b = keyframes[i + 1];
        if (seconds < b.seconds) {
            // For 0.2@0 and 0.8@4 at 1 second, share is 0.25 and the value is 0.2 + 0.6 × 0.25 =
            // 0.35.
            const double share = (seconds - a.seconds) / (b.seconds - a.seconds);
            return float(double(a.value) + (double(b.value) - double(a.value)) * share);
        }
    }
    // The loop found no keyframe later than `seconds`, so the time is at or past the last one.
    return keyframes.back().value;
}

}  // namespace frayline
