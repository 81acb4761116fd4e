#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

// The sources that need the application, interface and translation kits. A rescomp built
// without those kits fails on them with a message saying so.

// size x size B_CMAP8 pixels through the system colour map; transparent where alpha < 128.
bool make_icon(const std::string& path, int32 size, std::vector<uint8>* data, std::string* error);
bool make_empty_message(std::vector<uint8>* data, std::string* error);
bool make_bitmap_archive(const std::string& path, std::vector<uint8>* data, std::string* error);
