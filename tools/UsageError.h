#pragma once

#include <stdexcept>

namespace frayline {

// A command line frayline-render cannot follow; the message is one line
// that names the argument at fault.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace frayline
