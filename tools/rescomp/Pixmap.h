#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

// A small image in a text form that is easy to draw by hand:
//   size W H
//   color C RRGGBB      (or RRGGBBAA, or "none" for a transparent pixel)
//   rows
//   W characters per row, H rows, each character a colour declared above.
struct Pixmap
{
    int32 width = 0;
    int32 height = 0;
    std::vector<uint8> rgba; // red, green, blue, alpha per pixel, rows from the top
};

bool read_pixmap(const std::string& path, Pixmap* pixmap, std::string* error);
