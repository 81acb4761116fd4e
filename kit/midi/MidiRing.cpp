#include "MidiRing.h"

#include <cstring>

namespace BPrivate {

MidiRing::MidiRing(size_t capacity)
{
    // Doubles from 64 until the capacity fits: 100 gives 128, and the mask 127 then replaces a
    // division.
    fSize = 64;
    while (fSize < capacity)
        fSize <<= 1;
    fMask = fSize - 1;
    fBuffer.reset(new uint8[fSize]);
}

bool MidiRing::Write(bigtime_t time, const uint8* data, size_t length)
{
    size_t write = fWrite.load(std::memory_order_relaxed);
    size_t read = fRead.load(std::memory_order_acquire);
    size_t needed = sizeof(Header) + length;
    if (fSize - (write - read) < needed) {
        fDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Header header = {time, static_cast<uint32>(length)};
    _Copy(write, &header, sizeof(header));
    _Copy(write + sizeof(header), data, length);
    // A reader that sleeps on a flag needs a full barrier between this and the writer's look
    // at the flag: Publish() is one, for all the records written before it.
    fWrite.store(write + needed, std::memory_order_release);
    return true;
}

void MidiRing::PeekBytes(size_t offset, uint8* data, size_t length) const
{
    size_t read = fRead.load(std::memory_order_relaxed);
    _Fetch(read + sizeof(Header) + offset, data, length);
}

bool MidiRing::Read(Header* header, uint8* data, size_t capacity)
{
    if (!Peek(header))
        return false;
    size_t read = fRead.load(std::memory_order_relaxed);
    size_t length = header->length < capacity ? header->length : capacity;
    if (length > 0)
        _Fetch(read + sizeof(Header), data, length);
    // Moves on by the full length, also when data took less, so that the next header is found.
    fRead.store(read + sizeof(Header) + header->length, std::memory_order_release);
    return true;
}

} // namespace BPrivate
