#pragma once

#include <cstdint>
#include <string>

namespace frayline {

// A finite number, blanks around it allowed. Throws UsageError naming `what`.
double ParseNumber(const std::string& text, const std::string& what);

// A number a 32-bit float holds finitely, as ParseNumber otherwise.
float ParseFloat(const std::string& text, const std::string& what);

// Only the digits 0 to 9, at least one.
bool IsDigits(const std::string& text);

// A whole number from `low` to `high`, digits only, blanks around it
// allowed. Throws UsageError naming `what`.
uint32_t ParseCount(const std::string& text, const std::string& what, uint32_t low, uint32_t high);

// The longest wait the tool accepts, in seconds after set-up: far beyond
// any render, far within what a clock duration holds.
constexpr double MaximumSeconds = 1.0e6;

}  // namespace frayline
