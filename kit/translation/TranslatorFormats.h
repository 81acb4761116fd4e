#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>
#include <TranslationDefs.h>

// The bitmap stream format: this header, then dataSize bytes of pixels, rowBytes per
// row. In a stream every field of the header is big-endian (floats as their IEEE bits);
// in memory it is in host order.
struct TranslatorBitmap
{
    uint32 magic; // B_TRANSLATOR_BITMAP
    BRect bounds;
    uint32 rowBytes;
    color_space colors;
    uint32 dataSize;
};

// Bytes of the header in a stream.
constexpr size_t B_TRANSLATOR_BITMAP_HEADER_SIZE = 32;

// Converts between the stream's big-endian header and the host form. from_stream fails
// with B_BAD_DATA for a wrong magic.
void translator_bitmap_to_stream(const TranslatorBitmap& header,
                                 uint8 out[B_TRANSLATOR_BITMAP_HEADER_SIZE]);
status_t translator_bitmap_from_stream(const uint8 in[B_TRANSLATOR_BITMAP_HEADER_SIZE],
                                       TranslatorBitmap* header);

// Images with more pixels than this are refused before any pixel is allocated.
constexpr int64 kMaxTranslatorPixels = 64 * 1000 * 1000;
