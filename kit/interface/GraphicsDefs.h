#pragma once

#include <SupportDefs.h>

// Colours, colour spaces, drawing modes and the system colour map.

struct rgb_color
{
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
    {
        red = r;
        green = g;
        blue = b;
        alpha = a;
        return *this;
    }
    bool operator==(const rgb_color& c) const
    {
        return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
    }
    bool operator!=(const rgb_color& c) const { return !(*this == c); }
};

constexpr rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
    return rgb_color{red, green, blue, alpha};
}

// The colour that means "not there": a view colour that is never painted, a high colour
// that B_OP_OVER skips, and in B_RGB32 bitmaps the pixel value that B_OP_OVER skips.
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;
// The index of the system colour map that marks transparent B_CMAP8 pixels.
constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xFF;
constexpr uint8 B_TRANSPARENT_8_BIT = B_TRANSPARENT_MAGIC_CMAP8;

// Pixel layouts. 32-bit pixels are stored as the bytes blue, green, red, alpha, that is a
// little-endian uint32 0xAARRGGBB.
enum color_space : uint32
{
    B_NO_COLOR_SPACE = 0x0000,
    B_RGB32 = 0x0008,  // alpha byte unused
    B_RGBA32 = 0x2008, // alpha byte is the pixel's opacity
    B_RGB24 = 0x0003,  // blue, green, red
    B_RGB16 = 0x0005,
    B_RGB15 = 0x0010,
    B_RGBA15 = 0x2010,
    B_CMAP8 = 0x0004, // one byte per pixel, an index into system_colors()
    B_GRAY8 = 0x0002, // one byte per pixel, the luminance
    B_GRAY1 = 0x0001,
    B_RGB32_BIG = 0x1008,
    B_RGBA32_BIG = 0x3008,
};

// How drawn pixels combine with those already there; see Painter.h for each mode's rule.
enum drawing_mode : uint32
{
    B_OP_COPY = 0,
    B_OP_OVER = 1,
    B_OP_ERASE = 2,
    B_OP_INVERT = 3,
    B_OP_ADD = 4,
    B_OP_SUBTRACT = 5,
    B_OP_BLEND = 6,
    B_OP_MIN = 7,
    B_OP_MAX = 8,
    B_OP_SELECT = 9,
    B_OP_ALPHA = 10,
};

// Where B_OP_ALPHA takes its alpha from.
enum source_alpha : uint32
{
    B_PIXEL_ALPHA = 0,    // each source pixel's own alpha (the high colour's for fills)
    B_CONSTANT_ALPHA = 1, // the high colour's alpha
};

// What B_OP_ALPHA does to the destination's alpha.
enum alpha_function : uint32
{
    B_ALPHA_OVERLAY = 0,   // keeps it
    B_ALPHA_COMPOSITE = 1, // composes it: a + dstA * (255 - a) / 255
};

// An 8 by 8 bit pattern: a set bit draws the high colour, a clear one the low colour. Row
// y & 7 is data[y & 7]; its most significant bit is column x & 7 == 0.
struct pattern
{
    uint8 data[8];
    bool operator==(const pattern& p) const;
    bool operator!=(const pattern& p) const { return !(*this == p); }
};

extern const pattern B_SOLID_HIGH;
extern const pattern B_SOLID_LOW;
extern const pattern B_MIXED_COLORS;

constexpr int32 B_ANY_BYTES_PER_ROW = -1;

// The 256-colour map that gives B_CMAP8 indexes their colours. Index 0x00 is black, 0x3F
// white and 0xFF (B_TRANSPARENT_MAGIC_CMAP8) the transparent index.
struct color_map
{
    int32 id;
    rgb_color color_list[256];
    uint8 inversion_map[256]; // index of each entry's inverse colour
    uint8 index_map[32768];   // nearest index for a 15-bit colour (r << 10 | g << 5 | b)
};

const color_map* system_colors();
// Nearest opaque entry of the system colour map; alpha is not looked at.
uint8 index_for_color(rgb_color color);
uint8 index_for_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);

// Bytes per pixel of a colour space; 0 for the ones that are not byte-sized.
size_t bytes_per_pixel(color_space space);
