#pragma once

#include <string>

namespace frayline {

// A finite number, blanks around it allowed. Throws UsageError naming `what`.
double ParseNumber(const std::string& text, const std::string& what);

// A number a 32-bit float holds finitely, as ParseNumber otherwise.
float ParseFloat(const std::string& text, const std::string& what);

// The longest wait the tool accepts, in seconds after set-up: far beyond
// any render, far within what a clock duration holds.
constexpr double MaximumSeconds = 1.0e6;

}  // namespace frayline
