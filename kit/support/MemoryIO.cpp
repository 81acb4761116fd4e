/*
 * Reads and writes a caller's buffer in place and clamps transfers instead of growing. Reads stop
 * at fLength and writes at fCapacity, so a writable stream shortened by SetSize can be filled
 * again up to its original size. A read-only stream refuses WriteAt and SetSize before their other
 * arguments are looked at.
 */
#include "MemoryIO.h"

#include <cstdio>
#include <cstring>

// fCapacity copies fLength, which works because fLength is declared first in the class. A null
// buffer gets length 0, so no transfer reaches the pointer.
BMemoryIO::BMemoryIO(void* buffer, size_t length)
    : fBuffer(static_cast<uint8*>(buffer)), fLength(buffer != nullptr ? length : 0),
      fCapacity(fLength), fReadOnly(false)
{
}

BMemoryIO::BMemoryIO(const void* buffer, size_t length)
    : fBuffer(static_cast<uint8*>(const_cast<void*>(buffer))),
      fLength(buffer != nullptr ? length : 0), fCapacity(fLength), fReadOnly(true)
{
}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    if ((size_t)position >= fLength)
        return 0;
    size_t count = min_c(size, fLength - (size_t)position);
    std::memcpy(buffer, fBuffer + position, count);
    return (ssize_t)count;
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    if ((size_t)position >= fCapacity)
        return 0;
    // Near the end the write is cut short: capacity 10, position 8 and size 5 store 2 bytes.
    size_t count = min_c(size, fCapacity - (size_t)position);
    std::memcpy(fBuffer + position, buffer, count);
    fLength = max_c(fLength, (size_t)position + count);
    return (ssize_t)count;
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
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
        target = (off_t)fLength + position;
        break;
    default:
        return B_BAD_VALUE;
    }
    if (target < 0)
        return B_BAD_VALUE;
    fPosition = target;
    return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (size < 0 || (size_t)size > fCapacity)
        return B_BAD_VALUE;
    // Only the limit moves, so regrowing makes the buffer's existing bytes visible again without
    // clearing them.
    fLength = (size_t)size;
    return B_OK;
}
