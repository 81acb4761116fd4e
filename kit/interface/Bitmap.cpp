/*
 * Creates, copies, converts and locks pixel buffers. Construction runs through _Init, which works
 * out the pixel counts, allocates and clears the buffer and sets fInitStatus to B_OK as its last
 * step. Copies set fDeviceScale before _Init, because the counts depend on it, and take over
 * pixels and scaled forms afterwards. The bitmap owns its buffer, its view host and its scaled
 * forms, and deletes them with itself.
 */
#include <Bitmap.h>
#include <Display.h>
#include <Message.h>
#include <MessageGeometry.h>

#include "PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using BPrivate::is_supported_space;

namespace {

// Bits outside this mask are dropped, so Flags() reports only flags declared in the header.
constexpr uint32 kKnownFlags = 0x000003FF;

// Pixel counts of bounds at scale pixels per unit, or false when they are not finite or too
// large.
bool PixelSize(BRect bounds, int32 scale, int32* width, int32* height)
{
    // Bounds include both edges, so 0 to 9 gives 10 pixels, or 20 at scale 2; 0 to 9.5 rounds up
    // to 11. Using double keeps large bounds from overflowing before the checks.
    double w = (std::ceil((double)bounds.right - bounds.left) + 1) * scale;
    double h = (std::ceil((double)bounds.bottom - bounds.top) + 1) * scale;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1)
        return false;
    // The limit counts device pixels, so scale 2 reaches it at a quarter of the area. As both
    // counts are at least 1, it also makes sure that each fits an int32.
    if (w * h > kMaxBitmapPixels)
        return false;
    *width = (int32)w;
    *height = (int32)h;
    return true;
}

// The buffer is filled bytewise, so the clear colour has to be a single repeated byte, and B_CMAP8
// needs a different one for white.
uint8 ClearByte(color_space space, bool white)
{
    if (!white)
        return 0;
    return space == B_CMAP8 ? 0x3F : 0xFF;
}

} // namespace

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
    _Init(bounds, flags, space, bytesPerRow);
}

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
{
    uint32 flags = (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) |
                   (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
    _Init(bounds, flags, space, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow, int32 scale)
    : fDeviceScale(std::clamp(scale, 1, 3))
{
    _Init(bounds, flags, space, bytesPerRow);
}

BBitmap* BBitmap::_CreateScaled(BRect bounds, color_space space, bool acceptsViews, int32 scale)
{
    return new BBitmap(bounds, acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0, space,
                       B_ANY_BYTES_PER_ROW, scale);
}

BBitmap::BBitmap(const BBitmap* source, bool acceptsViews, bool needsContiguous)
{
    if (source == NULL || !source->IsValid()) {
        fInitStatus = B_BAD_VALUE;
        return;
    }
    // The two arguments decide these flags alone; what the source had for them is not inherited.
    uint32 flags = (source->fFlags & ~(B_BITMAP_ACCEPTS_VIEWS | B_BITMAP_IS_CONTIGUOUS)) |
                   (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) |
                   (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
    fDeviceScale = source->fDeviceScale;
    // Without clearing this flag, _Init would replace the copied scale with that of the current
    // display. Passing the source's row length gives both buffers the same layout, which _CopyFrom
    // relies on.
    _Init(source->fBounds, flags & ~B_BITMAP_SCALES_WITH_SCREEN, source->fColorSpace,
          source->fBytesPerRow);
    _CopyFrom(*source);
    _CopyForms(*source);
}

BBitmap::BBitmap(const BBitmap& source) : BArchivable()
{
    if (!source.IsValid()) {
        fInitStatus = B_BAD_VALUE;
        return;
    }
    fDeviceScale = source.fDeviceScale;
    _Init(source.fBounds, source.fFlags & ~B_BITMAP_SCALES_WITH_SCREEN, source.fColorSpace,
          source.fBytesPerRow);
    _CopyFrom(source);
    _CopyForms(source);
}

BBitmap::~BBitmap()
{
    // The host goes first, while the pixels and forms still exist. The buffer is cast back to
    // uint32 because it was allocated as an array of that type.
    delete fViewHost;
    for (BBitmap* form : fForms)
        delete form;
    delete[](uint32*) fBits;
}

void BBitmap::_Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
    fBounds = bounds;
    fColorSpace = space;
    fFlags = flags & kKnownFlags;
    if ((fFlags & B_BITMAP_SCALES_WITH_SCREEN) != 0)
        fDeviceScale = std::clamp(BPrivate::Display::Default()->Scale(), 1, 3);
    if (!is_supported_space(space) ||
        !PixelSize(bounds, fDeviceScale, &fPixelWidth, &fPixelHeight)) {
        fPixelWidth = fPixelHeight = 0;
        fInitStatus = B_BAD_VALUE;
        return;
    }
    int64 minRow = (int64)fPixelWidth * bytes_per_pixel(space);
    // Rounds a row up to a multiple of four bytes: 5 pixels of 3 bytes need 15 and get 16. A row
    // length given by the caller is used as it is, but must hold a full row of pixels.
    int64 row = bytesPerRow == B_ANY_BYTES_PER_ROW ? (minRow + 3) & ~int64(3) : bytesPerRow;
    int64 length = row * fPixelHeight;
    // The product is worked out in 64 bits, so that a long row length is caught here and does not
    // wrap around.
    if (row < minRow || length > INT32_MAX) {
        fInitStatus = B_BAD_VALUE;
        return;
    }
    // Allocated as 32-bit words, so that the renderer may read and write whole pixels.
    fBits = (uint8*)new (std::nothrow) uint32[(length + 3) / 4];
    if (fBits == NULL) {
        fInitStatus = B_NO_MEMORY;
        return;
    }
    fBytesPerRow = (int32)row;
    fBitsLength = (int32)length;
    memset(fBits, ClearByte(space, flags & B_BITMAP_CLEAR_TO_WHITE), length);
    if (space == B_RGB32)
        _MakeOpaque();
    fInitStatus = B_OK;
}

// The alpha byte of B_RGB32 pixels is not used, but it starts opaque so that copying such
// a bitmap into one with alpha gives opaque pixels.
void BBitmap::_MakeOpaque()
{
    // Goes row by row, leaving any padding at the row ends untouched.
    for (int32 y = 0; y < fPixelHeight; y++) {
        uint8* row = fBits + (size_t)y * fBytesPerRow;
        for (int32 x = 0; x < fPixelWidth; x++)
            row[x * 4 + 3] = 255;
    }
}

void BBitmap::_CopyFrom(const BBitmap& source)
{
    // Does nothing when _Init failed, for instance for lack of memory, and the copy then stays
    // invalid.
    if (IsValid() && fBitsLength == source.fBitsLength)
        memcpy(fBits, source.fBits, fBitsLength);
}

void BBitmap::_CopyForms(const BBitmap& source)
{
    for (const BBitmap* form : source.fForms)
        fForms.push_back(new BBitmap(*form));
}

bool BBitmap::AddScaledForm(BBitmap* form)
{
    // The scale is found by division: a form 32 pixels wide for a bitmap 16 wide gives 2. Anything
    // unusable gives 0, which stops the test below before it reads from a form that may be NULL.
    int32 scale = IsValid() && form != NULL && form->IsValid() && form->fDeviceScale == 1
                      ? form->fPixelWidth / fPixelWidth
                      : 0;
    // Division drops the remainder, so a form 33 wide also gives 2 and fails only at the exact
    // width test. One form per scale is kept, and a form may have neither forms nor views of its
    // own.
    bool fits = fDeviceScale == 1 && scale >= 2 && scale <= 3 &&
                form->fPixelWidth == scale * fPixelWidth &&
                form->fPixelHeight == scale * fPixelHeight && form->fForms.empty() &&
                form->fViewHost == NULL &&
                std::none_of(fForms.begin(), fForms.end(),
                             [&](const BBitmap* f) { return f->fDeviceScale == scale; });
    if (!fits) {
        delete form;
        return false;
    }
    // The form takes this bitmap's bounds and its own scale, so that copying it later works out
    // the same pixel counts again.
    form->fBounds = fBounds;
    form->fDeviceScale = scale;
    // Inserting before the first larger scale keeps the list rising, as _FormFor needs.
    auto at = std::find_if(fForms.begin(), fForms.end(),
                           [&](const BBitmap* f) { return f->fDeviceScale > scale; });
    fForms.insert(at, form);
    return true;
}

const BBitmap* BBitmap::_FormFor(int32 scale) const
{
    const BBitmap* best = this;
    // Because scales rise along the list, the last match is the largest that fits. With forms at 2
    // and 3, a target of scale 2 gets the first one.
    for (const BBitmap* form : fForms) {
        if (form->fDeviceScale <= scale)
            best = form;
    }
    return best;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
    if (!IsValid() || data == NULL || length <= 0 || offset < 0 || offset >= fBitsLength)
        return;
    if (space == fColorSpace) {
        // With equal spaces the bytes are copied as they are, row padding included, and data
        // beyond the end is cut off.
        memcpy(fBits + offset, data, std::min(length, fBitsLength - offset));
        return;
    }
    size_t sourceBpp = bytes_per_pixel(space);
    size_t bpp = bytes_per_pixel(fColorSpace);
    if (!is_supported_space(space) || sourceBpp == 0)
        return;
    // Only whole source pixels are converted. The offset is in bytes of this bitmap: with 16-byte
    // rows and 4-byte pixels, 20 means row 1, pixel 1. After the last pixel of a row, writing goes
    // on at the next row, so the source is read as one run without padding.
    int32 count = length / (int32)sourceBpp;
    int32 pixel = offset % fBytesPerRow / (int32)bpp;
    int32 y = offset / fBytesPerRow;
    const uint8* in = (const uint8*)data;
    for (int32 i = 0; i < count && y < fPixelHeight; i++) {
        rgb_color c = BPrivate::read_pixel(in, i, space);
        BPrivate::write_pixel(fBits + y * fBytesPerRow, pixel, fColorSpace, c);
        if (++pixel == fPixelWidth) {
            pixel = 0;
            y++;
        }
    }
}

status_t BBitmap::ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
                             color_space space)
{
    if (!IsValid())
        return B_NO_INIT;
    size_t sourceBpp = bytes_per_pixel(space);
    if (data == NULL || length < 0 || offset < 0 || !is_supported_space(space))
        return B_BAD_VALUE;
    // Assumes source rows padded to four bytes: 5 pixels of 3 bytes take 16 bytes per row.
    if (bytesPerRow == B_ANY_BYTES_PER_ROW)
        bytesPerRow = (int32)((fPixelWidth * sourceBpp + 3) & ~size_t(3));
    if (bytesPerRow < (int32)sourceBpp)
        return B_BAD_VALUE;
    const uint8* in = (const uint8*)data;
    int32 start = offset / (int32)bytes_per_pixel(fColorSpace);
    for (int32 y = 0; y < fPixelHeight; y++) {
        int64 rowStart = (int64)y * bytesPerRow;
        for (int32 x = 0; x < fPixelWidth; x++) {
            int64 at = rowStart + (int64)x * sourceBpp;
            // Short data is no error: the import stops before the first pixel that is not complete
            // and leaves the remaining ones as they were.
            if (at + (int64)sourceBpp > length)
                return B_OK;
            int32 pixel = start + y * fPixelWidth + x;
            int32 ty = pixel / fPixelWidth;
            if (ty >= fPixelHeight)
                return B_OK;
            rgb_color c = BPrivate::read_pixel(in + rowStart, x, space);
            BPrivate::write_pixel(fBits + ty * fBytesPerRow, pixel % fPixelWidth, fColorSpace, c);
        }
    }
    return B_OK;
}

status_t BBitmap::ImportBits(const BBitmap* bitmap)
{
    if (bitmap == NULL || !bitmap->IsValid())
        return B_BAD_VALUE;
    if (!IsValid())
        return B_NO_INIT;
    // Sizes are compared in device pixels, so bitmaps with equal bounds but different scales are
    // refused.
    if (bitmap->fPixelWidth != fPixelWidth || bitmap->fPixelHeight != fPixelHeight)
        return B_BAD_VALUE;
    return ImportBits(bitmap->fBits, bitmap->fBitsLength, bitmap->fBytesPerRow, 0,
                      bitmap->fColorSpace);
}

// Blocks until the lock is free. An invalid bitmap returns false without taking it, so Unlock must
// be called only after true.
bool BBitmap::Lock()
{
    if (!IsValid())
        return false;
    fLock.lock();
    fLockOwner.store(std::this_thread::get_id());
    // The count is changed only while fLock is held, so it needs no atomic of its own.
    fLockCount++;
    return true;
}

void BBitmap::Unlock()
{
    // A thread that does not hold the lock is ignored, as unlocking a mutex owned by another
    // thread is undefined.
    if (!IsLocked())
        return;
    // The owner is cleared at the outermost Unlock only, and before the mutex is released;
    // clearing it later could wipe out the id of the next owner.
    if (--fLockCount == 0)
        fLockOwner.store(std::thread::id());
    fLock.unlock();
}

bool BBitmap::IsLocked() const
{
    // Works without the mutex, because only the calling thread itself ever stores its own id here.
    return fLockOwner.load() == std::this_thread::get_id();
}

void BBitmap::_SetViewHost(BPrivate::BitmapViewHost* host)
{
    // Setting the same host again must not delete it. Passing null deletes the current host and
    // leaves none.
    if (host != fViewHost)
        delete fViewHost;
    fViewHost = host;
}
