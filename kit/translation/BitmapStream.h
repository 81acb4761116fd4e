#pragma once

#include <DataIO.h>
#include <TranslatorFormats.h>

class BBitmap;

// A bitmap seen as a stream in the bitmap stream format: reading gives the header and the
// pixels; writing a header and pixels into an empty stream makes a new bitmap. The stream
// owns its bitmap and deletes it, unless it has been detached.
class BBitmapStream : public BPositionIO
{
public:
    BBitmapStream(BBitmap* bitmap = nullptr);
    ~BBitmapStream() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    off_t Size() const;
    status_t SetSize(off_t size) override;

    // Hands the bitmap to the caller: B_ERROR when there is none (yet).
    status_t DetachBitmap(BBitmap** outBitmap);

    // For the kit's decoders, which write pixels straight into it: the bitmap, still
    // owned by the stream; NULL before the header is complete or after detaching.
    BBitmap* _Bitmap() const { return fDetached ? nullptr : fBitmap; }

private:
    status_t _MakeBitmap();

    BBitmap* fBitmap = nullptr;
    TranslatorBitmap fHeader{};
    uint8 fHeaderBytes[B_TRANSLATOR_BITMAP_HEADER_SIZE] = {};
    size_t fHeaderWritten = 0;
    off_t fPosition = 0;
    bool fDetached = false;
};
