// Archiving of BBitmap: an archive comes from files and other processes, so every field is
// checked before a single byte is allocated.
#include <Bitmap.h>
#include <Message.h>
#include <MessageGeometry.h>

#include "PixelFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Values lifted from an archive before they are judged. data points into the message's own storage
// and is not owned here, so the message must outlive any use of it.
struct ArchiveFields
{
    BRect frame;
    int32 space = 0;
    int32 flags = 0;
    int32 rowBytes = 0;
    const void* data = NULL;
    ssize_t dataSize = 0;
};

// Stops at the first missing or mistyped field with B_BAD_DATA, while a message of the wrong class
// gives B_BAD_VALUE. It judges no values; CheckFields does that.
status_t ReadFields(BMessage* archive, ArchiveFields* f)
{
    if (!validate_instantiation(archive, "BBitmap"))
        return B_BAD_VALUE;
    if (FindRect(archive, "_frame", &f->frame) != B_OK ||
        archive->FindInt32("_cspace", &f->space) != B_OK ||
        archive->FindInt32("_bmflags", &f->flags) != B_OK ||
        archive->FindInt32("_rowbytes", &f->rowBytes) != B_OK ||
        archive->FindData("_data", B_RAW_TYPE, &f->data, &f->dataSize) != B_OK)
        return B_BAD_DATA;
    return B_OK;
}

status_t CheckFields(const ArchiveFields& f)
{
    BRect r = f.frame;
    // NaN and infinity have to go first, since the size arithmetic below relies on finite edges.
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) ||
        !std::isfinite(r.bottom) || !r.IsValid())
        return B_BAD_VALUE;
    // Edges are inclusive, so 0 to 9 is 10 pixels and 0 to 9.5 rounds up to 11. Doubles keep the
    // products below from overflowing an integer.
    double width = std::ceil((double)r.right - r.left) + 1;
    double height = std::ceil((double)r.bottom - r.top) + 1;
    if (width * height > kMaxBitmapPixels)
        return B_BAD_VALUE;
    color_space space = (color_space)f.space;
    if (!BPrivate::is_supported_space(space))
        return B_BAD_VALUE;
    double minRow = width * bytes_per_pixel(space);
    // A row may be padded but never shorter than its pixels. At 10 by 4 pixels of 4 bytes,
    // rowBytes must be at least 40, and with 40 the data must hold at least 160 bytes.
    if (f.rowBytes < minRow || (double)f.rowBytes * height > INT32_MAX)
        return B_BAD_VALUE;
    if ((double)f.dataSize < (double)f.rowBytes * height)
        return B_BAD_DATA;
    return B_OK;
}

} // namespace

BBitmap::BBitmap(BMessage* archive)
{
    ArchiveFields fields;
    status_t status = ReadFields(archive, &fields);
    if (status == B_OK)
        status = CheckFields(fields);
    if (status != B_OK) {
        // A constructor can't return an error, so the object stays without pixels and callers
        // learn the reason from InitCheck.
        fInitStatus = status;
        return;
    }
    // The archive holds the pixels it holds, whatever the screen is now.
    _Init(fields.frame, (uint32)fields.flags & ~B_BITMAP_SCALES_WITH_SCREEN,
          (color_space)fields.space, fields.rowBytes);
    if (IsValid())
        memcpy(fBits, fields.data, fBitsLength);
}

BArchivable* BBitmap::Instantiate(BMessage* from)
{
    if (!validate_instantiation(from, "BBitmap"))
        return NULL;
    BBitmap* bitmap = new (std::nothrow) BBitmap(from);
    // The constructor reports failure only through its status, so a half-made bitmap is deleted
    // here and the caller sees either NULL or a usable object it owns.
    if (bitmap != NULL && !bitmap->IsValid()) {
        fprintf(stderr, "BBitmap: rejected archive: %s\n", strerror(bitmap->InitCheck()));
        delete bitmap;
        return NULL;
    }
    return bitmap;
}

status_t BBitmap::Archive(BMessage* into, bool deep) const
{
    status_t status = BArchivable::Archive(into, deep);
    if (status != B_OK)
        return status;
    if (!IsValid())
        return B_NO_INIT;
    // A bitmap of more than one device pixel per unit is archived as the picture of its
    // device pixels.
    BRect frame(fBounds.left, fBounds.top, fBounds.left + fPixelWidth - 1,
                fBounds.top + fPixelHeight - 1);
    // At scale 1 the original bounds are kept, fractions included. At a higher scale the frame
    // spans the pixels: 20 pixels from left 0 give a right edge of 19.
    if (fDeviceScale == 1)
        frame = fBounds;
    if ((status = into->AddString("class", "BBitmap")) != B_OK ||
        (status = AddRect(into, "_frame", frame)) != B_OK ||
        (status = into->AddInt32("_cspace", (int32)fColorSpace)) != B_OK ||
        (status = into->AddInt32("_bmflags", (int32)(fFlags & ~B_BITMAP_SCALES_WITH_SCREEN))) !=
            B_OK ||
        (status = into->AddInt32("_rowbytes", fBytesPerRow)) != B_OK)
        return status;
    return into->AddData("_data", B_RAW_TYPE, fBits, fBitsLength, true);
}
