/*
 * Implements a byte stream over one heap block that grows on demand. WriteAt and SetSize call
 * _Reserve before they touch memory, then zero any gap and update fLength last, so a failed
 * allocation leaves the contents as they were. fLength counts the readable bytes and never exceeds
 * fAllocated.
 */
#include "MallocIO.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

off_t seek_target(off_t position, uint32 mode, off_t current, off_t length)
{
    switch (mode) {
    case SEEK_SET:
        return position;
    case SEEK_CUR:
        return current + position;
    case SEEK_END:
        return length + position;
    default:
        return -1;
    }
}

} // namespace

BMallocIO::BMallocIO() = default;

BMallocIO::~BMallocIO()
{
    std::free(fData);
}

void BMallocIO::SetBlockSize(size_t blockSize)
{
    // A block size of zero would make _Reserve divide by zero.
    fBlockSize = blockSize == 0 ? 1 : blockSize;
}

status_t BMallocIO::_Reserve(size_t size)
{
    if (size <= fAllocated)
        return B_OK;
    // Rounds up to whole blocks: 300 bytes with a block size of 256 give 555 / 256 = 2 blocks, or
    // 512. If the sum wraps around, the result falls below size and the next check catches it.
    size_t rounded = (size + fBlockSize - 1) / fBlockSize * fBlockSize;
    if (rounded < size)
        return B_NO_MEMORY;
    // realloc keeps the old block on failure, so fData is replaced only after success. Success may
    // move the block, which invalidates pointers taken from Buffer().
    uint8* grown = static_cast<uint8*>(std::realloc(fData, rounded));
    if (grown == nullptr)
        return B_NO_MEMORY;
    fData = grown;
    fAllocated = rounded;
    return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    if ((size_t)position >= fLength)
        return 0;
    size_t count = min_c(size, fLength - (size_t)position);
    std::memcpy(buffer, fData + position, count);
    return (ssize_t)count;
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    size_t end = (size_t)position + size;
    if (end < size)
        return B_BAD_VALUE;
    status_t status = _Reserve(end);
    if (status != B_OK)
        return status;
    // A write past the end, say at 10 with 4 bytes stored, zeroes bytes 4 to 9 so that no
    // uninitialised memory becomes readable.
    if ((size_t)position > fLength)
        std::memset(fData + fLength, 0, (size_t)position - fLength);
    std::memcpy(fData + position, buffer, size);
    fLength = max_c(fLength, end);
    return (ssize_t)size;
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
    off_t target = seek_target(position, seekMode, fPosition, (off_t)fLength);
    if (target < 0)
        return B_BAD_VALUE;
    fPosition = target;
    return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
    if (size < 0)
        return B_BAD_VALUE;
    // Size zero gives the block back, whereas other shrinking keeps the allocation for later
    // growth.
    if (size == 0) {
        std::free(fData);
        fData = nullptr;
        fAllocated = 0;
        fLength = 0;
        return B_OK;
    }
    status_t status = _Reserve((size_t)size);
    if (status != B_OK)
        return status;
    if ((size_t)size > fLength)
        std::memset(fData + fLength, 0, (size_t)size - fLength);
    fLength = (size_t)size;
    return B_OK;
}
