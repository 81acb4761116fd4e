/*
 * Presents a BBitmap as a stream of header bytes followed by raw pixel rows. A stream built
 * without a bitmap collects the header in fHeaderBytes; when the last header byte arrives, WriteAt
 * calls _MakeBitmap, and later pixel writes go straight into the bitmap's memory. The stream owns
 * the bitmap until DetachBitmap hands it over, after which ReadAt and WriteAt return B_ERROR.
 */
#include "BitmapStream.h"

#include <Bitmap.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr off_t kHeaderSize = (off_t)B_TRANSLATOR_BITMAP_HEADER_SIZE;

// A header that a bitmap can be made from: whole-pixel bounds from the origin, a known
// byte-sized colour space, rows long enough and data that is exactly all rows.
bool acceptable(const TranslatorBitmap& header)
{
    const BRect& b = header.bounds;
    // Comparisons with NaN are false, so NaN would slip through the ordering tests; non-finite
    // values are turned away first.
    if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.right) ||
        !std::isfinite(b.bottom) || b.right < b.left || b.bottom < b.top)
        return false;
    // Edges are inclusive, so left 0 and right 639 give a width of 640. Working in double keeps
    // huge edges from overflowing an integer.
    double width = std::floor(b.right) - std::floor(b.left) + 1;
    double height = std::floor(b.bottom) - std::floor(b.top) + 1;
    if (width * height > (double)kMaxTranslatorPixels)
        return false;
    size_t pixelBytes = bytes_per_pixel(header.colors);
    if (pixelBytes == 0 || header.rowBytes < width * pixelBytes)
        return false;
    // In 32 bits rowBytes times height could wrap around and match a small dataSize by accident,
    // hence the product in double.
    return (double)header.rowBytes * height == (double)header.dataSize;
}

} // namespace

BBitmapStream::BBitmapStream(BBitmap* bitmap) : fBitmap(bitmap)
{
    if (fBitmap == nullptr)
        return;
    fHeader.magic = B_TRANSLATOR_BITMAP;
    fHeader.bounds = fBitmap->Bounds();
    fHeader.rowBytes = (uint32)fBitmap->BytesPerRow();
    fHeader.colors = fBitmap->ColorSpace();
    fHeader.dataSize = (uint32)fBitmap->BitsLength();
    translator_bitmap_to_stream(fHeader, fHeaderBytes);
    fHeaderWritten = B_TRANSLATOR_BITMAP_HEADER_SIZE;
}

BBitmapStream::~BBitmapStream()
{
    if (!fDetached)
        delete fBitmap;
}

off_t BBitmapStream::Size() const
{
    // Until the bitmap exists, only the header bytes received so far can be read back.
    if (fBitmap == nullptr)
        return (off_t)fHeaderWritten;
    return kHeaderSize + fHeader.dataSize;
}

ssize_t BBitmapStream::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fDetached)
        return B_ERROR;
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    off_t end = Size();
    if (position >= end)
        return 0;
    size_t count = (size_t)min_c((off_t)size, end - position);
    uint8* out = static_cast<uint8*>(buffer);
    size_t done = 0;
    if (position < kHeaderSize) {
        // A read may straddle the boundary: the header part is copied first, and done marks where
        // the pixels continue. Without a bitmap the end is at most the header size, so the pixel
        // branch below is not reached.
        done = min_c(count, (size_t)(kHeaderSize - position));
        std::memcpy(out, fHeaderBytes + position, done);
    }
    if (done < count) {
        off_t offset = position + (off_t)done - kHeaderSize;
        std::memcpy(out + done, static_cast<uint8*>(fBitmap->Bits()) + offset, count - done);
    }
    return (ssize_t)count;
}

status_t BBitmapStream::_MakeBitmap()
{
    TranslatorBitmap header;
    if (translator_bitmap_from_stream(fHeaderBytes, &header) != B_OK || !acceptable(header))
        return B_BAD_DATA;
    BBitmap* bitmap =
        new (std::nothrow) BBitmap(header.bounds, 0, header.colors, (int32)header.rowBytes);
    // The bitmap must hold exactly dataSize bytes, because ReadAt and WriteAt use that figure as
    // the bound for their copies.
    if (bitmap == nullptr || bitmap->InitCheck() != B_OK ||
        (uint32)bitmap->BitsLength() != header.dataSize) {
        delete bitmap;
        return B_NO_MEMORY;
    }
    fBitmap = bitmap;
    fHeader = header;
    return B_OK;
}

ssize_t BBitmapStream::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fDetached)
        return B_ERROR;
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    const uint8* in = static_cast<const uint8*>(buffer);
    size_t done = 0;
    if (position < kHeaderSize) {
        // The header is written once, in order, before any pixel.
        size_t count = min_c(size, (size_t)(kHeaderSize - position));
        // Once the bitmap exists its layout is fixed, so rewriting the header succeeds only with
        // identical bytes.
        if (fBitmap != nullptr)
            return std::memcmp(fHeaderBytes + position, in, count) == 0 ? (ssize_t)count
                                                                        : (ssize_t)B_NOT_ALLOWED;
        // Header bytes may be repeated or continued but not skipped: with 8 received, a write at
        // 12 is refused.
        if ((size_t)position > fHeaderWritten)
            return B_BAD_VALUE;
        std::memcpy(fHeaderBytes + position, in, count);
        fHeaderWritten = max_c(fHeaderWritten, (size_t)position + count);
        done = count;
        if (fHeaderWritten == B_TRANSLATOR_BITMAP_HEADER_SIZE) {
            status_t status = _MakeBitmap();
            if (status != B_OK) {
                // After a refused header the caller has to send a new one from its first byte.
                fHeaderWritten = 0;
                return status;
            }
        }
    }
    if (done == size)
        return (ssize_t)done;
    if (fBitmap == nullptr)
        return B_BAD_VALUE;
    off_t offset = position + (off_t)done - kHeaderSize;
    if (offset >= (off_t)fHeader.dataSize)
        return done > 0 ? (ssize_t)done : (ssize_t)B_BAD_VALUE;
    // Data beyond the last row is cut off: with dataSize 16 and offset 12, a write of 10 pixel
    // bytes stores 4.
    size_t count = (size_t)min_c((off_t)(size - done), (off_t)fHeader.dataSize - offset);
    std::memcpy(static_cast<uint8*>(fBitmap->Bits()) + offset, in + done, count);
    return (ssize_t)(done + count);
}

off_t BBitmapStream::Seek(off_t position, uint32 seekMode)
{
    off_t target;
    switch (seekMode) {
    case SEEK_SET:
        target = position;
        break;
    case SEEK_CUR:
        target = fPosition + position;
        break;
    case SEEK_END:
        target = Size() + position;
        break;
    default:
        return B_BAD_VALUE;
    }
    if (target < 0)
        return B_BAD_VALUE;
    // A position past the end is accepted; a read from there returns 0.
    fPosition = target;
    return fPosition;
}

status_t BBitmapStream::SetSize(off_t size)
{
    // The size follows from the header; it cannot be changed otherwise.
    return size == Size() ? B_OK : B_NOT_ALLOWED;
}

status_t BBitmapStream::DetachBitmap(BBitmap** outBitmap)
{
    if (outBitmap == nullptr)
        return B_BAD_VALUE;
    if (fBitmap == nullptr || fDetached)
        return B_ERROR;
    *outBitmap = fBitmap;
    // The flag records the hand-over while fBitmap stays set, so the destructor spares the bitmap
    // and a second detach fails.
    fDetached = true;
    return B_OK;
}
