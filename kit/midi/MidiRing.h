#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace BPrivate {

// A lock-free ring of time-stamped MIDI records for one writer thread and one reader thread;
// neither side allocates, locks or waits, so either may be a real-time thread. Writers on
// several threads serialise among themselves (the reader never takes their lock).
class MidiRing
{
public:
    struct Header
    {
        bigtime_t time;
        uint32 length;
    };

    // The capacity is rounded up to a power of two.
    explicit MidiRing(size_t capacity);

    // False (and the record counted as dropped) when there is no room for it.
    bool Write(bigtime_t time, const uint8* data, size_t length);
    // The next record's header without taking it.
    bool Peek(Header* header) const
    {
        size_t read = fRead.load(std::memory_order_relaxed);
        if (fWrite.load() == read)
            return false;
        _Fetch(read, header, sizeof(Header));
        return true;
    }
    bool Empty() const { return fWrite.load() == fRead.load(std::memory_order_relaxed); }
    // Takes the next record; its bytes go to data (length up to capacity, the rest skipped).
    bool Read(Header* header, uint8* data, size_t capacity);
    // Copies part of the next record's bytes, from `offset` on, without taking the record (the
    // caller knows its length from Peek()).
    void PeekBytes(size_t offset, uint8* data, size_t length) const;

    // For a reader that sleeps on a flag it stores (sequentially consistent) before it looks
    // at the ring: after this, a look of the writer's at the flag either finds it set or the
    // reader finds every record written so far. A full barrier, once for all of them.
    void Publish() { fWrite.fetch_add(0, std::memory_order_seq_cst); }
    // A record that had to be thrown away by the reader, to be reported with the others.
    void CountDropped() { fDropped.fetch_add(1, std::memory_order_relaxed); }
    // The records dropped since the last call.
    uint32 TakeDropped() { return fDropped.exchange(0, std::memory_order_relaxed); }
    size_t Capacity() const { return fSize; }

private:
    // Inline, with the record that does not wrap first: the real-time thread moves a header
    // and a few bytes per event, and a call to memcpy for each costs more than the copy.
    void _Copy(size_t position, const void* data, size_t length)
    {
        size_t start = position & fMask;
        if (length <= fSize - start) {
            memcpy(&fBuffer[start], data, length);
            return;
        }
        size_t first = fSize - start;
        memcpy(&fBuffer[start], data, first);
        memcpy(&fBuffer[0], static_cast<const uint8*>(data) + first, length - first);
    }
    void _Fetch(size_t position, void* data, size_t length) const
    {
        size_t start = position & fMask;
        if (length <= fSize - start) {
            memcpy(data, &fBuffer[start], length);
            return;
        }
        size_t first = fSize - start;
        memcpy(data, &fBuffer[start], first);
        memcpy(static_cast<uint8*>(data) + first, &fBuffer[0], length - first);
    }

    size_t fSize;
    size_t fMask;
    std::unique_ptr<uint8[]> fBuffer;
    std::atomic<size_t> fWrite{0}; // total bytes written, wraps with size_t
    std::atomic<size_t> fRead{0};
    std::atomic<uint32> fDropped{0};
};

} // namespace BPrivate
