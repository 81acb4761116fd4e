#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

// One line of a resource manifest:
//   TYPE ID NAME KIND ARGUMENTS...
// TYPE is a four-character code in single quotes ('MIMS'), ID an integer, NAME a string
// in double quotes ("" for none). KIND and its arguments say where the data comes from:
//   string "text"       the text and a final NUL
//   int32 N             N as four little-endian bytes
//   hex 0A 0B ...       the bytes given
//   zero N              N zero bytes
//   file PATH           the file's bytes
//   icon SIZE PATH      a SIZE x SIZE B_CMAP8 icon from a .pixmap text image
//   message-empty       a flattened message without fields
//   bitmap PATH         an archived B_RGBA32 BBitmap, flattened, from a .pixmap or any
//                       image the translation kit reads
// Paths are taken from the manifest's folder. '#' starts a comment outside quotes.
struct ManifestLine
{
    int number = 0;
    type_code type = 0;
    int32 id = 0;
    std::string name;
    std::string kind;
    std::vector<std::string> arguments;
};

// false with a message naming the line when the manifest cannot be read.
bool read_manifest(const std::string& path, std::vector<ManifestLine>* lines, std::string* error);
