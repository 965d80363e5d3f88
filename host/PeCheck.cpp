// BinaryProblem for Windows DLLs: the PE headers, the machine of this
// build, and every section's raw data within the file.

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "host/BinaryCheck.h"

namespace frayline {
namespace {

#if defined(_WIN64)
// The PE machine value this build's own DLLs carry: AMD64 for a 64-bit build, I386 otherwise. A
// DLL with any other machine cannot load into this process.
constexpr WORD Machine = IMAGE_FILE_MACHINE_AMD64;
#else
constexpr WORD Machine = IMAGE_FILE_MACHINE_I386;
#endif

}  // namespace

// Returns "" when nothing is wrong, and also when the file cannot be opened at all, leaving the
// loader's own error to explain that case. Otherwise it returns a short reason that fits after
// "path: " in a message.
std::string BinaryProblem(const std::string& path)
{
    // Opened at its end (ios::ate) so tellg gives the file size before seeking back to 0. Every
    // later offset is checked against that size before it is read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return "";
    const uint64_t fileSize = uint64_t(file.tellg());
    file.seekg(0);
    IMAGE_DOS_HEADER dos{};
    if (fileSize < sizeof dos || !file.read(reinterpret_cast<char*>(&dos), sizeof dos) ||
        dos.e_magic != IMAGE_DOS_SIGNATURE)
        return "not a Windows executable";
    // e_lfanew is a signed field; going through uint32_t turns a negative value into a large
    // offset past any real file rather than a negative one.
    const uint64_t ntAt = uint64_t(uint32_t(dos.e_lfanew));
    DWORD signature = 0;
    IMAGE_FILE_HEADER coff{};
    if (!WithinFile(ntAt, sizeof signature + sizeof coff, fileSize))
        return "its PE header lies beyond its " + std::to_string(fileSize) +
               " bytes: the file is cut short";
    file.seekg(std::streamoff(ntAt));
    file.read(reinterpret_cast<char*>(&signature), sizeof signature);
    file.read(reinterpret_cast<char*>(&coff), sizeof coff);
    if (!file || signature != IMAGE_NT_SIGNATURE)
        return "not a PE file";
    if (coff.Machine != Machine)
        return "built for another processor (PE machine " + std::to_string(coff.Machine) + ")";
    if (!(coff.Characteristics & IMAGE_FILE_DLL))
        return "not a DLL";
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header. For example, e_lfanew 0x80 with a 240-byte optional header puts it at 128+4+20+240 =
    // 392.
    const uint64_t sectionsAt = ntAt + sizeof signature + sizeof coff + coff.SizeOfOptionalHeader;
    // The count is widened to 64 bits before it is multiplied by the header size, so the product
    // cannot wrap.
    if (!WithinFile(sectionsAt, uint64_t(coff.NumberOfSections) * sizeof(IMAGE_SECTION_HEADER),
                    fileSize))
        return "its section table lies beyond its " + std::to_string(fileSize) +
               " bytes: the file is cut short";
    std::vector<IMAGE_SECTION_HEADER> sections(coff.NumberOfSections);
    file.seekg(std::streamoff(sectionsAt));
    if (!file.read(reinterpret_cast<char*>(sections.data()),
                   std::streamsize(sections.size() * sizeof(IMAGE_SECTION_HEADER))))
        return "its section table cannot be read";
    // Each section's raw data must lie inside the file. A section at 0x1000 with 0x800 raw bytes
    // needs 6144 bytes, and a shorter file gets the message below.
    for (const IMAGE_SECTION_HEADER& section : sections)
        if (!WithinFile(section.PointerToRawData, section.SizeOfRawData, fileSize))
            return "it needs " +
                   std::to_string(uint64_t(section.PointerToRawData) + section.SizeOfRawData) +
                   " bytes and has " + std::to_string(fileSize) + ": the file is cut short";
    return "";
}

}  // namespace frayline
