#pragma once

#include <stdexcept>

namespace frayline {

// Everything the reference host cannot do is reported as one of these, with
// a one-line message that names what was missing and why.
struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A binary asked to run on the virtual clock that does not read the counter
// the host can set (host/PluginLibrary.h): a front end may offer the real
// clock instead.
struct ClockImportError : HostError {
    using HostError::HostError;
};

}  // namespace frayline
