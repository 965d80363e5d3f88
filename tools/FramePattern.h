#pragma once

#include <cstdint>
#include <string>

namespace frayline {

// The name of frame `index` of a sequence: the pattern's one %d or %0Nd
// replaced, or, in a pattern without one, a dash and four digits put before
// the extension ("out.png" gives "out-0007.png"). "%%" is a percent sign.
// Throws UsageError for any other conversion and for a second one.
std::string FramePath(const std::string& pattern, uint32_t index);

// Whether the pattern has its own %d or %0Nd (FramePath adds none then).
// Throws as FramePath does.
bool HasFrameNumber(const std::string& pattern);

}  // namespace frayline
