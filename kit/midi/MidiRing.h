#pragma once

#include <SupportDefs.h>

#include <atomic>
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
    bool Peek(Header* header) const;
    bool Empty() const { return fWrite.load() == fRead.load(std::memory_order_relaxed); }
    // Takes the next record; its bytes go to data (length up to capacity, the rest skipped).
    bool Read(Header* header, uint8* data, size_t capacity);
    // Copies part of the next record's bytes, from `offset` on, without taking the record (the
    // caller knows its length from Peek()).
    void PeekBytes(size_t offset, uint8* data, size_t length) const;

    // A record that had to be thrown away by the reader, to be reported with the others.
    void CountDropped() { fDropped.fetch_add(1, std::memory_order_relaxed); }
    // The records dropped since the last call.
    uint32 TakeDropped() { return fDropped.exchange(0, std::memory_order_relaxed); }
    size_t Capacity() const { return fSize; }

private:
    void _Copy(size_t position, const void* data, size_t length);
    void _Fetch(size_t position, void* data, size_t length) const;

    size_t fSize;
    size_t fMask;
    std::unique_ptr<uint8[]> fBuffer;
    std::atomic<size_t> fWrite{0}; // total bytes written, wraps with size_t
    std::atomic<size_t> fRead{0};
    std::atomic<uint32> fDropped{0};
};

} // namespace BPrivate
