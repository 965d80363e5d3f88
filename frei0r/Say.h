#pragma once

#include <string>

namespace frayline {

// One line on standard error, "frayline: " first, and not the same line
// again: MLT asks for a new instance at every frame while construction
// fails, and the reason stays the same.
void Say(const std::string& line);

}  // namespace frayline
