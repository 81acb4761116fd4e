#pragma once

#include <GraphicsDefs.h>

// Reading and writing single pixels of the colour spaces that bitmaps support. Internal to
// the interface kit.

namespace BPrivate {

inline bool is_transparent_32(const uint8* p)
{
    return p[2] == B_TRANSPARENT_32_BIT.red && p[1] == B_TRANSPARENT_32_BIT.green &&
           p[0] == B_TRANSPARENT_32_BIT.blue;
}

inline uint8 gray_level(rgb_color c)
{
    return (uint8)((c.red * 77 + c.green * 150 + c.blue * 29) >> 8);
}

// The pixel at x of a row. B_RGB32 pixels read as opaque; the B_CMAP8 transparent index
// reads as B_TRANSPARENT_COLOR (alpha 0).
inline rgb_color read_pixel(const uint8* row, int32 x, color_space space)
{
    switch (space) {
    case B_RGBA32: {
        const uint8* p = row + x * 4;
        return rgb_color{p[2], p[1], p[0], p[3]};
    }
    case B_RGB32: {
        const uint8* p = row + x * 4;
        return rgb_color{p[2], p[1], p[0], 255};
    }
    case B_RGB24: {
        const uint8* p = row + x * 3;
        return rgb_color{p[2], p[1], p[0], 255};
    }
    case B_CMAP8:
        return system_colors()->color_list[row[x]];
    case B_GRAY8:
        return rgb_color{row[x], row[x], row[x], 255};
    default:
        return rgb_color{0, 0, 0, 255};
    }
}

inline void write_pixel(uint8* row, int32 x, color_space space, rgb_color c)
{
    switch (space) {
    case B_RGBA32:
    case B_RGB32: {
        uint8* p = row + x * 4;
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        p[3] = c.alpha;
        break;
    }
    case B_RGB24: {
        uint8* p = row + x * 3;
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        break;
    }
    case B_CMAP8:
        row[x] = c.alpha == 0 ? B_TRANSPARENT_MAGIC_CMAP8 : index_for_color(c);
        break;
    case B_GRAY8:
        row[x] = gray_level(c);
        break;
    default:
        break;
    }
}

// Whether a bitmap pixel counts as "not there" for the modes that skip transparency.
inline bool is_transparent_pixel(const uint8* row, int32 x, color_space space)
{
    switch (space) {
    case B_RGBA32:
        return row[x * 4 + 3] == 0;
    case B_RGB32:
        return is_transparent_32(row + x * 4);
    case B_CMAP8:
        return row[x] == B_TRANSPARENT_MAGIC_CMAP8;
    default:
        return false;
    }
}

inline bool is_supported_space(color_space space)
{
    return space == B_RGBA32 || space == B_RGB32 || space == B_RGB24 || space == B_CMAP8 ||
           space == B_GRAY8;
}

} // namespace BPrivate
