#pragma once

#include <SupportDefs.h>

#include <cstring>
#include <memory>

namespace BPrivate {

// One event on its way from a local producer to a local consumer of the same process. Wire
// messages travel as bytes; tempo changes and all-notes-off, which have no wire form, as
// themselves.
struct MidiEvent
{
    enum Kind : uint8
    {
        kBytes,
        kTempoChange,
        kAllNotesOff
    };

    Kind kind = kBytes;
    bool atomic = true;
    int32 value = 0; // beats per minute, or 1 for a channel-only all-notes-off
    bigtime_t time = 0;
    bigtime_t due = 0; // when the consumer hands it to its hooks
    uint64 sequence = 0;
    size_t length = 0;

    static constexpr size_t kInline = 8;
    uint8 inlineBytes[kInline] = {};
    std::unique_ptr<uint8[]> heapBytes;

    const uint8* Bytes() const { return heapBytes ? heapBytes.get() : inlineBytes; }
    uint8* Bytes() { return heapBytes ? heapBytes.get() : inlineBytes; }

    void SetBytes(const uint8* data, size_t size)
    {
        length = size;
        if (size > kInline)
            heapBytes.reset(new uint8[size]);
        memcpy(Bytes(), data, size);
    }
};

} // namespace BPrivate
