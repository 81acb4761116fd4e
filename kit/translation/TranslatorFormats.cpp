#include "TranslatorFormats.h"

#include <cstring>

namespace {

void put_be32(uint8* out, uint32 value)
{
    out[0] = (uint8)(value >> 24);
    out[1] = (uint8)(value >> 16);
    out[2] = (uint8)(value >> 8);
    out[3] = (uint8)value;
}

uint32 get_be32(const uint8* in)
{
    return (uint32)in[0] << 24 | (uint32)in[1] << 16 | (uint32)in[2] << 8 | (uint32)in[3];
}

void put_float(uint8* out, float value)
{
    uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    put_be32(out, bits);
}

float get_float(const uint8* in)
{
    uint32 bits = get_be32(in);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

void translator_bitmap_to_stream(const TranslatorBitmap& header,
                                 uint8 out[B_TRANSLATOR_BITMAP_HEADER_SIZE])
{
    put_be32(out, header.magic);
    put_float(out + 4, header.bounds.left);
    put_float(out + 8, header.bounds.top);
    put_float(out + 12, header.bounds.right);
    put_float(out + 16, header.bounds.bottom);
    put_be32(out + 20, header.rowBytes);
    put_be32(out + 24, (uint32)header.colors);
    put_be32(out + 28, header.dataSize);
}

status_t translator_bitmap_from_stream(const uint8 in[B_TRANSLATOR_BITMAP_HEADER_SIZE],
                                       TranslatorBitmap* header)
{
    if (in == nullptr || header == nullptr)
        return B_BAD_VALUE;
    if (get_be32(in) != B_TRANSLATOR_BITMAP)
        return B_BAD_DATA;
    header->magic = B_TRANSLATOR_BITMAP;
    header->bounds =
        BRect(get_float(in + 4), get_float(in + 8), get_float(in + 12), get_float(in + 16));
    header->rowBytes = get_be32(in + 20);
    header->colors = (color_space)get_be32(in + 24);
    header->dataSize = get_be32(in + 28);
    return B_OK;
}
