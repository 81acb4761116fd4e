#pragma once

#include <DataIO.h>

// A growable stream in memory that the object owns.
class BMallocIO : public BPositionIO
{
public:
    BMallocIO();
    ~BMallocIO() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;

    // The allocation grows in multiples of this (at least 1).
    void SetBlockSize(size_t blockSize);
    const void* Buffer() const { return fData; }
    size_t BufferLength() const { return fLength; }

private:
    status_t _Reserve(size_t size);

    uint8* fData = nullptr;
    size_t fLength = 0;
    size_t fAllocated = 0;
    size_t fBlockSize = 256;
    off_t fPosition = 0;
};
