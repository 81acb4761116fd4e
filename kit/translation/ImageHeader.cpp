#include "ImageHeader.h"

#include <TranslatorFormats.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace BPrivate {

namespace {

class Reader
{
public:
    explicit Reader(BPositionIO* source) : fSource(source) {}

    bool Bytes(off_t at, void* out, size_t size) const
    {
        return at >= 0 && fSource->ReadAt(at, out, size) == (ssize_t)size;
    }
    bool U8(off_t at, uint32* value) const
    {
        uint8 b;
        if (!Bytes(at, &b, 1))
            return false;
        *value = b;
        return true;
    }
    bool U16(off_t at, bool big, uint32* value) const
    {
        uint8 b[2];
        if (!Bytes(at, b, 2))
            return false;
        *value = big ? (uint32)b[0] << 8 | b[1] : (uint32)b[1] << 8 | b[0];
        return true;
    }
    bool U32(off_t at, bool big, uint32* value) const
    {
        uint8 b[4];
        if (!Bytes(at, b, 4))
            return false;
        *value = big ? (uint32)b[0] << 24 | (uint32)b[1] << 16 | (uint32)b[2] << 8 | b[3]
                     : (uint32)b[3] << 24 | (uint32)b[2] << 16 | (uint32)b[1] << 8 | b[0];
        return true;
    }
    bool Magic(off_t at, const char* magic) const
    {
        size_t length = std::strlen(magic);
        std::vector<char> buffer(length);
        return Bytes(at, buffer.data(), length) && std::memcmp(buffer.data(), magic, length) == 0;
    }

private:
    BPositionIO* fSource;
};

typedef bool (*SizeReader)(const Reader&, int64*, int64*);

bool png_size(const Reader& r, int64* w, int64* h)
{
    uint32 width, height;
    if (!r.Magic(0, "\x89PNG\r\n\x1a\n") || !r.Magic(12, "IHDR") || !r.U32(16, true, &width) ||
        !r.U32(20, true, &height))
        return false;
    *w = width;
    *h = height;
    return true;
}

bool is_sof(uint32 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool jpeg_size(const Reader& r, int64* w, int64* h)
{
    uint32 a, b;
    if (!r.U8(0, &a) || !r.U8(1, &b) || a != 0xFF || b != 0xD8)
        return false;
    off_t at = 2;
    for (int segments = 0; segments < 4096; segments++) {
        uint32 fill, marker, length;
        if (!r.U8(at, &fill) || fill != 0xFF)
            return false;
        do {
            if (!r.U8(++at, &marker))
                return false;
        } while (marker == 0xFF);
        at++;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9 || marker == 0xDA || !r.U16(at, true, &length) || length < 2)
            return false; // no frame header before the scan
        if (is_sof(marker)) {
            uint32 height, width;
            if (!r.U16(at + 3, true, &height) || !r.U16(at + 5, true, &width))
                return false;
            *w = width;
            *h = height;
            return true;
        }
        at += length;
    }
    return false;
}

// The first image descriptor of a GIF, after the colour table and any extensions.
bool gif_frame_size(const Reader& r, int64* w, int64* h)
{
    uint32 flags;
    if (!r.U8(10, &flags))
        return false;
    off_t at = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
    for (int blocks = 0; blocks < 65536; blocks++) {
        uint32 kind, size;
        if (!r.U8(at, &kind))
            return false;
        if (kind == 0x2C) {
            uint32 width, height;
            if (!r.U16(at + 5, false, &width) || !r.U16(at + 7, false, &height))
                return false;
            *w = width;
            *h = height;
            return true;
        }
        if (kind != 0x21)
            return false;
        at += 2; // introducer and label, then sub-blocks up to an empty one
        while (r.U8(at, &size) && size != 0)
            at += size + 1;
        if (!r.U8(at, &size))
            return false;
        at++;
    }
    return false;
}

bool gif_size(const Reader& r, int64* w, int64* h)
{
    uint32 width, height;
    if ((!r.Magic(0, "GIF87a") && !r.Magic(0, "GIF89a")) || !r.U16(6, false, &width) ||
        !r.U16(8, false, &height))
        return false;
    int64 frameW, frameH;
    if (!gif_frame_size(r, &frameW, &frameH))
        return false;
    *w = max_c((int64)width, frameW);
    *h = max_c((int64)height, frameH);
    return true;
}

bool bmp_size(const Reader& r, int64* w, int64* h)
{
    uint32 headerSize, width, height;
    if (!r.Magic(0, "BM") || !r.U32(14, false, &headerSize))
        return false;
    if (headerSize == 12) {
        if (!r.U16(18, false, &width) || !r.U16(20, false, &height))
            return false;
        *w = width;
        *h = height;
        return true;
    }
    if (headerSize < 40 || !r.U32(18, false, &width) || !r.U32(22, false, &height))
        return false;
    int64 signedWidth = (int32)width, signedHeight = (int32)height;
    *w = signedWidth < 0 ? -signedWidth : signedWidth;
    *h = signedHeight < 0 ? -signedHeight : signedHeight;
    return true;
}

bool tga_size(const Reader& r, int64* w, int64* h)
{
    uint32 mapType, imageType, depth, width, height;
    if (!r.U8(1, &mapType) || !r.U8(2, &imageType) || !r.U8(16, &depth) ||
        !r.U16(12, false, &width) || !r.U16(14, false, &height))
        return false;
    bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                     imageType == 10 || imageType == 11;
    bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    if (mapType > 1 || !knownType || !knownDepth)
        return false;
    *w = width;
    *h = height;
    return true;
}

bool tiff_size(const Reader& r, int64* w, int64* h)
{
    bool big = r.Magic(0, "MM\0*");
    if (!big && !r.Magic(0, "II*\0"))
        return false;
    uint32 directory, count;
    if (!r.U32(4, big, &directory) || !r.U16(directory, big, &count) || count > 4096)
        return false;
    *w = *h = -1;
    for (uint32 i = 0; i < count; i++) {
        off_t entry = (off_t)directory + 2 + 12 * (off_t)i;
        uint32 tag, type, value;
        if (!r.U16(entry, big, &tag) || !r.U16(entry + 2, big, &type))
            return false;
        if (tag != 256 && tag != 257)
            continue;
        bool ok = type == 3 ? r.U16(entry + 8, big, &value) : r.U32(entry + 8, big, &value);
        if (!ok || (type != 3 && type != 4))
            return false;
        (tag == 256 ? *w : *h) = value;
    }
    return *w >= 0 && *h >= 0;
}

bool webp_size(const Reader& r, int64* w, int64* h)
{
    if (!r.Magic(0, "RIFF") || !r.Magic(8, "WEBP"))
        return false;
    uint32 a, b;
    if (r.Magic(12, "VP8 ")) {
        if (!r.Magic(23, "\x9d\x01\x2a") || !r.U16(26, false, &a) || !r.U16(28, false, &b))
            return false;
        *w = a & 0x3FFF;
        *h = b & 0x3FFF;
        return true;
    }
    if (r.Magic(12, "VP8L")) {
        uint32 bits;
        if (!r.U8(20, &a) || a != 0x2F || !r.U32(21, false, &bits))
            return false;
        *w = (bits & 0x3FFF) + 1;
        *h = ((bits >> 14) & 0x3FFF) + 1;
        return true;
    }
    if (r.Magic(12, "VP8X")) {
        uint8 size[6];
        if (!r.Bytes(24, size, 6))
            return false;
        *w = (size[0] | size[1] << 8 | size[2] << 16) + 1;
        *h = (size[3] | size[4] << 8 | size[5] << 16) + 1;
        return true;
    }
    return false;
}

// The next decimal number of a PNM header, read as SDL2_image reads it, so that the size
// checked is the size decoded: comments run to a carriage return or a line feed, and the
// character after the digits is taken with them. Where SDL2_image would go on regardless
// (a number that does not start with a digit, one beyond an int) the header is refused.
bool pnm_number(const Reader& r, off_t* at, int64* value)
{
    uint32 c;
    for (;;) {
        if (!r.U8((*at)++, &c))
            return false;
        if (c == '#') {
            do {
                if (!r.U8((*at)++, &c))
                    return false;
            } while (c != '\r' && c != '\n');
        }
        if (!std::isspace((int)c))
            break;
    }
    if (!std::isdigit((int)c))
        return false;
    *value = 0;
    do {
        *value = *value * 10 + (c - '0');
        if (*value > INT32_MAX)
            return false;
        if (!r.U8((*at)++, &c))
            return false;
    } while (std::isdigit((int)c));
    return true;
}

bool pnm_size(const Reader& r, int64* w, int64* h)
{
    uint32 p, kind;
    if (!r.U8(0, &p) || !r.U8(1, &kind) || p != 'P' || kind < '1' || kind > '6')
        return false;
    off_t at = 2;
    return pnm_number(r, &at, w) && pnm_number(r, &at, h);
}

bool qoi_size(const Reader& r, int64* w, int64* h)
{
    uint32 width, height;
    if (!r.Magic(0, "qoif") || !r.U32(4, true, &width) || !r.U32(8, true, &height))
        return false;
    *w = width;
    *h = height;
    return true;
}

struct FormatSize
{
    const char* format;
    SizeReader reader;
};

const FormatSize kReaders[] = {
    {"PNG", png_size},   {"JPG", jpeg_size}, {"GIF", gif_size},
    {"BMP", bmp_size},   {"TGA", tga_size},  {"TIF", tiff_size},
    {"WEBP", webp_size}, {"PNM", pnm_size},  {"QOI", qoi_size},
};

} // namespace

status_t read_image_size(const std::string& format, BPositionIO* source, int64* width,
                         int64* height)
{
    if (source == nullptr || width == nullptr || height == nullptr)
        return B_BAD_VALUE;
    Reader reader(source);
    for (const FormatSize& entry : kReaders) {
        if (format != entry.format)
            continue;
        if (!entry.reader(reader, width, height) || *width <= 0 || *height <= 0)
            return B_ILLEGAL_DATA;
        return B_OK;
    }
    return B_ILLEGAL_DATA;
}

bool image_size_allowed(int64 width, int64 height)
{
    // Divided, not multiplied: a TIFF may declare 2^32 - 1 by 2^32 - 1, whose product
    // overflows.
    return width > 0 && height > 0 && width <= kMaxTranslatorPixels &&
           height <= kMaxTranslatorPixels / width;
}

bool jpeg_is_complete(BPositionIO* source)
{
    off_t size;
    if (source->GetSize(&size) != B_OK || size < 4)
        return false;
    // Some writers put a trailer after the image; the end marker is looked for in the
    // last 64 KiB.
    off_t start = max_c((off_t)0, size - (off_t)65536);
    std::vector<uint8> tail((size_t)(size - start));
    if (source->ReadAt(start, tail.data(), tail.size()) != (ssize_t)tail.size())
        return false;
    for (size_t i = tail.size() - 1; i > 0; i--) {
        if (tail[i - 1] == 0xFF && tail[i] == 0xD9)
            return true;
    }
    return false;
}

} // namespace BPrivate
