#pragma once

#include <DataIO.h>

#include <string>

namespace BPrivate {

// Where the section called name lies in the ELF file: offset and size in the file, checked
// against the file's size. B_BAD_DATA for a damaged or non-ELF file, B_NAME_NOT_FOUND
// when there is no such section.
status_t find_elf_section(BPositionIO* file, const char* name, off_t* offset, size_t* size);

// True when the stream starts with the ELF magic.
bool is_elf(BPositionIO* file);

} // namespace BPrivate
