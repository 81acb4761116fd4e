#pragma once

#include <DataIO.h>

// A stream over a caller's fixed buffer; the object never owns or grows it.
class BMemoryIO : public BPositionIO
{
public:
    BMemoryIO(void* buffer, size_t length);
    // A read-only stream: writes fail with B_NOT_ALLOWED.
    BMemoryIO(const void* buffer, size_t length);

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    // Shrinks or regrows the visible length within the buffer's capacity.
    status_t SetSize(off_t size) override;

private:
    uint8* fBuffer;
    size_t fLength;
    size_t fCapacity;
    off_t fPosition = 0;
    bool fReadOnly;
};
