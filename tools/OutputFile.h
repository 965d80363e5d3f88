#pragma once

#include <functional>
#include <string>

namespace frayline {

// Writes the bytes `encode` produces to `path` ("-": standard output),
// whatever stands there. A plain file, new or old, appears whole or not at
// all: it is written beside its final name and renamed into place.
// Anything else is written through, never replaced: a device, a named
// pipe, and the target of a symbolic link (the link stays).
//
// `encode` gets a descriptor open for writing, must close it on every path,
// and answers "" or why it failed.
// Throws HostError: "cannot write <path>: <reason>".
void WriteOutputFile(const std::string& path, const std::function<std::string(int)>& encode);

// "cannot write <name>: <why>", as WriteOutputFile throws it.
[[noreturn]] void CannotWrite(const std::string& name, const std::string& why);

}  // namespace frayline
