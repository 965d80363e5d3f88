#pragma once

#include <string>
#include <vector>

namespace frayline {

// Of `names`, the one `typed` most likely misspells (compared without case),
// or "" when none is near enough to suggest: an option on the command line,
// a parameter of the plugin.
std::string NearestName(const std::string& typed, const std::vector<std::string>& names);

}  // namespace frayline
