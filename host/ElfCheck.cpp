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
constexpr unsigned char Class = ELFCLASS32;
#else
using Header = Elf64_Ehdr;
using Segment = Elf64_Phdr;
constexpr unsigned char Class = ELFCLASS64;
#endif

#if defined(__x86_64__)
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

// The walk throws its finding; BinaryProblem turns it into the answer.
struct Refusal {
    std::string why;
};

[[noreturn]] void Refuse(const std::string&, const std::string& why)
{
    throw Refusal{why};
}

// Whether [offset, offset + size) lies within a file of `fileSize` bytes.
bool Within(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

void Walk(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return;
    const uint64_t fileSize = uint64_t(file.tellg());
    file.seekg(0);
    Header header{};
    if (fileSize < sizeof header || !file.read(reinterpret_cast<char*>(&header), sizeof header))
        Refuse(path, "shorter than an ELF header (" + std::to_string(fileSize) + " bytes)");
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        Refuse(path, "not an ELF file");
    if (header.e_ident[EI_CLASS] != Class)
        Refuse(path, Class == ELFCLASS64 ? "a 32-bit binary, where this is a 64-bit process"
                                         : "a 64-bit binary, where this is a 32-bit process");
    if (header.e_ident[EI_DATA] != ELFDATA2LSB)
        Refuse(path, "big-endian");
    if (header.e_machine != Machine)
        Refuse(path, "built for another processor (ELF machine " +
                         std::to_string(header.e_machine) + ")");
    if (header.e_type != ET_DYN)
        Refuse(path, "not a shared library");
    if (header.e_phentsize != sizeof(Segment) ||
        !Within(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Segment), fileSize))
        Refuse(path, "its program headers lie beyond its " + std::to_string(fileSize) +
                         " bytes: the file is cut short");
    std::vector<Segment> segments(header.e_phnum);
    file.seekg(std::streamoff(header.e_phoff));
    if (!file.read(reinterpret_cast<char*>(segments.data()),
                   std::streamsize(segments.size() * sizeof(Segment))))
        Refuse(path, "its program headers cannot be read");
    for (const Segment& segment : segments)
        if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
            !Within(segment.p_offset, segment.p_filesz, fileSize))
            Refuse(path,
                   "it needs " + std::to_string(uint64_t(segment.p_offset) + segment.p_filesz) +
                       " bytes and has " + std::to_string(fileSize) + ": the file is cut short");
}

}  // namespace

std::string BinaryProblem(const std::string& path)
{
    try {
        Walk(path);
    } catch (const Refusal& refusal) {
        return refusal.why;
    }
    return "";
}

}  // namespace frayline
