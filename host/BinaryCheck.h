#pragma once

#include <cstdint>
#include <string>

namespace frayline {

// Reads a plugin binary's headers before the system loader maps it. A file
// cut short (a copy or a download that stopped) or built for another
// machine would otherwise be mapped as it claims to be, and the first touch
// of a page past its end kills the process with SIGBUS; here it is one line.
//
// Why the file at `path` cannot be loaded, in a few words ("the file is cut
// short"), or "" when its headers hold. A file that cannot be opened at all
// gives "": the loader says why.
std::string BinaryProblem(const std::string& path);

// Whether [offset, offset + size) lies within a file of `fileSize` bytes,
// without overflow: what the ELF and the PE walk ask of every table.
inline bool WithinFile(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace frayline
