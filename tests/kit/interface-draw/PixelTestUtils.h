#pragma once

#include <Bitmap.h>
#include <Painter.h>

#include <gtest/gtest.h>

#include <ostream>

inline std::ostream& operator<<(std::ostream& out, const rgb_color& c)
{
    return out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", "
               << int(c.alpha) << ")";
}

// The colour of pixel (x, y) of a 32-bit bitmap.
inline rgb_color PixelAt(const BBitmap& bitmap, int32 x, int32 y)
{
    const uint8* p = (const uint8*)bitmap.Bits() + y * bitmap.BytesPerRow() + x * 4;
    return make_color(p[2], p[1], p[0], p[3]);
}

inline void SetPixel(BBitmap& bitmap, int32 x, int32 y, rgb_color c)
{
    uint8* p = (uint8*)bitmap.Bits() + y * bitmap.BytesPerRow() + x * 4;
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
    p[3] = c.alpha;
}

inline void FillBitmap(BBitmap& bitmap, rgb_color c)
{
    for (int32 y = 0; y < bitmap.PixelHeight(); y++) {
        for (int32 x = 0; x < bitmap.PixelWidth(); x++)
            SetPixel(bitmap, x, y, c);
    }
}

// Pixels of bitmap equal to c.
inline int32 CountPixels(const BBitmap& bitmap, rgb_color c)
{
    int32 count = 0;
    for (int32 y = 0; y < bitmap.PixelHeight(); y++) {
        for (int32 x = 0; x < bitmap.PixelWidth(); x++)
            count += PixelAt(bitmap, x, y) == c;
    }
    return count;
}
