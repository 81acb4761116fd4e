#pragma once

#include <SupportDefs.h>

#include <string>

// Content type guessing through libmagic, shared by all threads.
namespace BPrivate {

// The type of the file's content; links are followed. B_ENTRY_NOT_FOUND or another
// error when the file cannot be read.
status_t sniff_file(const char* path, std::string* type);
status_t sniff_buffer(const void* buffer, size_t length, std::string* type);
// The type that a file name's extension suggests; B_FILE_MIME_TYPE's type otherwise.
status_t guess_from_name(const char* path, std::string* type);

} // namespace BPrivate
