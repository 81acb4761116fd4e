/*
 * Gives streams their default behaviour: BDataIO refuses to read or write until a subclass
 * overrides it, and BPositionIO builds sequential access from the ReadAt, WriteAt, Position and
 * Seek of its subclass.
 */
#include "DataIO.h"

#include <cstdio>

ssize_t BDataIO::Read(void* buffer, size_t size)
{
    return B_NOT_ALLOWED;
}

ssize_t BDataIO::Write(const void* buffer, size_t size)
{
    return B_NOT_ALLOWED;
}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
    off_t position = Position();
    ssize_t result = ReadAt(position, buffer, size);
    // Advances by the bytes transferred, not by those asked for: 3 of 10 bytes move the position
    // by 3. Zero or an error leaves it alone.
    if (result > 0)
        Seek(position + result, SEEK_SET);
    return result;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
    off_t position = Position();
    ssize_t result = WriteAt(position, buffer, size);
    if (result > 0)
        Seek(position + result, SEEK_SET);
    return result;
}

status_t BPositionIO::SetSize(off_t size)
{
    return B_ERROR;
}

status_t BPositionIO::GetSize(off_t* size) const
{
    if (size == nullptr)
        return B_BAD_VALUE;
    // Seek is not const; the position is put back before returning.
    BPositionIO* self = const_cast<BPositionIO*>(this);
    off_t position = self->Position();
    off_t end = self->Seek(0, SEEK_END);
    self->Seek(position, SEEK_SET);
    if (end < 0)
        return (status_t)end;
    *size = end;
    return B_OK;
}
