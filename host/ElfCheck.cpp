// BinaryProblem for ELF shared objects: the class, byte order and
// machine of this build, and every loadable segment within the file.

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "host/BinaryCheck.h"

namespace frayline {
namespace {

#if UINTPTR_MAX == 0xFFFFFFFFu
using Header = Elf32_Ehdr;
using Segment = Elf32_Phdr;
// The ELF class expected follows the pointer width of this build.
constexpr unsigned char Class = ELFCLASS32;
#else
using Header = Elf64_Ehdr;
using Segment = Elf64_Phdr;
constexpr unsigned char Class = ELFCLASS64;
#endif

#if defined(__x86_64__)
// The machine number the header must carry, chosen from the compiler's target.
constexpr uint16_t Machine = EM_X86_64;
#elif defined(__i386__)
constexpr uint16_t Machine = EM_386;
#elif defined(__aarch64__)
constexpr uint16_t Machine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t Machine = EM_ARM;
#else
#error "BinaryProblem: no ELF machine number for this architecture"
#endif

}  // namespace

std::string BinaryProblem(const std::string& path)
{
    // The file is opened at its end so that tellg gives its size. A file that cannot be opened
    // yields "" here.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return "";
    const uint64_t fileSize = uint64_t(file.tellg());
    file.seekg(0);
    Header header{};
    // The size test comes first, so a short file reports its byte count rather than a failed read.
    if (fileSize < sizeof header || !file.read(reinterpret_cast<char*>(&header), sizeof header))
        return "shorter than an ELF header (" + std::to_string(fileSize) + " bytes)";
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF file";
    if (header.e_ident[EI_CLASS] != Class)
        return Class == ELFCLASS64 ? "a 32-bit binary, where this is a 64-bit process"
                                   : "a 64-bit binary, where this is a 32-bit process";
    // Only little-endian files pass.
    if (header.e_ident[EI_DATA] != ELFDATA2LSB)
        return "big-endian";
    if (header.e_machine != Machine)
        return "built for another processor (ELF machine " + std::to_string(header.e_machine) + ")";
    // Executables and relocatable objects are refused: only ET_DYN passes.
    if (header.e_type != ET_DYN)
        return "not a shared library";
    // The entry size must match this build's program header struct. Then the table, e_phnum
    // entries long, is checked with WithinFile against the file size before it is read as an
    // array.
    if (header.e_phentsize != sizeof(Segment) ||
        !WithinFile(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Segment), fileSize))
        return "its program headers lie beyond its " + std::to_string(fileSize) +
               " bytes: the file is cut short";
    std::vector<Segment> segments(header.e_phnum);
    file.seekg(std::streamoff(header.e_phoff));
    if (!file.read(reinterpret_cast<char*>(segments.data()),
                   std::streamsize(segments.size() * sizeof(Segment))))
        return "its program headers cannot be read";
    // Only loadable and dynamic segments must fit. The message gives p_offset + p_filesz as the
    // bytes needed.
    for (const Segment& segment : segments)
        if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
            !WithinFile(segment.p_offset, segment.p_filesz, fileSize))
            return "it needs " + std::to_string(uint64_t(segment.p_offset) + segment.p_filesz) +
                   " bytes and has " + std::to_string(fileSize) + ": the file is cut short";
    // An empty string means no problem was found.
    return "";
}

}  // namespace frayline
