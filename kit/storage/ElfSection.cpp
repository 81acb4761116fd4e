/*
 * Locates a named section in a 64-bit little-endian ELF file. The header leads to the section
 * table, that to the table of names, and the names to the section wanted. Every offset and size
 * from the file is checked against its real length before use, as a damaged file may hold
 * anything.
 */
#include "ElfSection.h"

#include <elf.h>

#include <cstring>
#include <vector>

namespace BPrivate {

namespace {

// These two limits bound the memory that values in the file can make the search allocate.
constexpr uint16 kMaxSections = 4096;
constexpr size_t kMaxNameTable = 1024 * 1024;

bool read_exactly(BPositionIO* file, off_t offset, void* buffer, size_t size)
{
    // A short read counts as a failure, just as an error does.
    return file->ReadAt(offset, buffer, size) == (ssize_t)size;
}

// True when [offset, offset + size) lies within a file of fileSize bytes.
bool fits(uint64 offset, uint64 size, uint64 fileSize)
{
    // Subtracting avoids the overflow that offset + size could have. With 100 bytes, offset 90 and
    // size 20, 20 exceeds the remaining 10; the first test keeps the subtraction from wrapping.
    return offset <= fileSize && size <= fileSize - offset;
}

bool read_header(BPositionIO* file, uint64 fileSize, Elf64_Ehdr* header)
{
    if (!read_exactly(file, 0, header, sizeof(*header)))
        return false;
    // Fields are used as read, without byte swapping, and with the 64-bit layouts, so other
    // classes and byte orders are refused.
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB)
        return false;
    // The index of the name table must fall inside the section table, because find_elf_section()
    // uses it unchecked.
    if (header->e_shentsize != sizeof(Elf64_Shdr) || header->e_shnum == 0 ||
        header->e_shnum > kMaxSections || header->e_shstrndx >= header->e_shnum)
        return false;
    return fits(header->e_shoff, (uint64)header->e_shnum * sizeof(Elf64_Shdr), fileSize);
}

} // namespace

// Looks at the magic only, so it also accepts files that find_elf_section() refuses, such as
// 32-bit ones.
bool is_elf(BPositionIO* file)
{
    char magic[SELFMAG];
    return file != nullptr && read_exactly(file, 0, magic, SELFMAG) &&
           std::memcmp(magic, ELFMAG, SELFMAG) == 0;
}

status_t find_elf_section(BPositionIO* file, const char* name, off_t* offset, size_t* size)
{
    if (file == nullptr || name == nullptr || offset == nullptr || size == nullptr)
        return B_BAD_VALUE;
    off_t fileSize;
    if (file->GetSize(&fileSize) != B_OK || fileSize < 0)
        return B_BAD_DATA;
    Elf64_Ehdr header;
    if (!read_header(file, (uint64)fileSize, &header))
        return B_BAD_DATA;

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!read_exactly(file, (off_t)header.e_shoff, sections.data(),
                      sections.size() * sizeof(Elf64_Shdr)))
        return B_BAD_DATA;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_size == 0 || names.sh_size > kMaxNameTable ||
        !fits(names.sh_offset, names.sh_size, (uint64)fileSize))
        return B_BAD_DATA;
    std::vector<char> table(names.sh_size);
    if (!read_exactly(file, (off_t)names.sh_offset, table.data(), table.size()))
        return B_BAD_DATA;
    // Forces an end on the last name, so that strcmp() can't run past the table.
    table.back() = '\0';

    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name >= table.size() || std::strcmp(&table[section.sh_name], name) != 0)
            continue;
        // A SHT_NOBITS section takes up no bytes in the file, so there is no range to return. The
        // first section of that name decides; later ones aren't tried.
        if (section.sh_type == SHT_NOBITS ||
            !fits(section.sh_offset, section.sh_size, (uint64)fileSize))
            return B_BAD_DATA;
        *offset = (off_t)section.sh_offset;
        *size = (size_t)section.sh_size;
        return B_OK;
    }
    return B_NAME_NOT_FOUND;
}

} // namespace BPrivate
