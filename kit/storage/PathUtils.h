#pragma once

#include <SupportDefs.h>

#include <string>

// Path helpers shared by the storage kit's classes.
namespace BPrivate {

// An absolute path from path (relative ones are taken from base, or the current
// directory when base is empty) with empty and "." components and trailing slashes
// removed. ".." is kept; hasDotDot tells whether one is there.
status_t make_absolute(const char* path, const std::string& base, std::string* result,
                       bool* hasDotDot = nullptr);

// Resolves ".." and links in the folder part of an absolute path; the folder must exist.
status_t normalize_folder(const std::string& path, std::string* result);

// Follows links at path until it names no link; B_ENTRY_NOT_FOUND for a dangling one.
status_t resolve_links(const std::string& path, std::string* result);

std::string folder_of(const std::string& path);
std::string leaf_of(const std::string& path);

} // namespace BPrivate
