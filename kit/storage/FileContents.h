#pragma once

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// The whole of a small regular file, for settings and other files a user may have put in
// place by hand. Links are followed, as a user who keeps the file elsewhere expects. The file
// is opened without blocking, so a named pipe or a device in its place cannot hang the caller,
// and refused unless it is a regular file.
//
// B_ENTRY_NOT_FOUND when there is no file; B_BAD_TYPE when it is not a regular file;
// B_BAD_DATA when it holds more than maxSize bytes; else B_OK or the error of reading it.
// reason says what is wrong in a few words ("it is not a regular file"), for the caller's
// line; contents is changed only on B_OK.
status_t read_file_contents(const char* path, size_t maxSize, std::string* contents,
                            std::string* reason);

} // namespace BPrivate
