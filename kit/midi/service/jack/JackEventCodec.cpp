#include "JackEventCodec.h"

#include <jack/midiport.h>

#include <cstring>

#include "JackLocalPort.h"

#include "JackCalls.h"

namespace BPrivate {

uint32 JackEventCodec::Take(void* buffer, const JackCycleClock::Cycle& cycle, MidiRing& ring)
{
    uint32 count = jack_midi_get_event_count(buffer);
    for (uint32 i = 0; i < count; i++) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) == 0)
            ring.Write(JackCycleClock::TimeOf(cycle, event.time), event.buffer, event.size);
    }
    return count;
}

void JackEventCodec::Fill(void* buffer, const JackCycleClock& clock,
                          const JackCycleClock::Cycle& cycle, JackLocalPort& port)
{
    if (port.begun && port.buffer == buffer) {
        // Cleared when the cycle began, and holding what the hooks put there since.
        port.begun = false;
        _Merge(buffer, clock, cycle, port, port.directLast);
        return;
    }
    port.begun = false;
    jack_midi_clear_buffer(buffer);
    if (port.pieceRing != nullptr && !_Continue(buffer, port))
        return;
    _Merge(buffer, clock, cycle, port, 0);
}

void JackEventCodec::Begin(void* buffer, const JackCycleClock& clock,
                           const JackCycleClock::Cycle& cycle, JackLocalPort& port)
{
    port.buffer = buffer;
    port.begun = false;
    port.direct = false;
    if (port.pieceRing != nullptr || !port.cycleRing->Empty())
        return;
    MidiRing::Header header;
    if (port.ring->Peek(&header) && clock.OffsetOf(header.time, cycle) < 0)
        return; // due in this cycle (one period after its stamp), and maybe before a spray
    jack_midi_clear_buffer(buffer);
    port.begun = true;
    port.direct = true;
    port.directLast = 0;
}

void JackEventCodec::Put(const JackCycleClock& clock, const JackCycleClock::Cycle& cycle,
                         JackLocalPort& port, bigtime_t time, const uint8* data, size_t length,
                         bigtime_t knownTime, jack_nframes_t knownFrame)
{
    if (port.direct && port.begun) {
        int64 frame = time == knownTime ? int64(knownFrame) : clock.OffsetOf(time, cycle);
        // As Fill() takes the cycle ring's records: in their order, none before the last.
        jack_nframes_t offset =
            frame < int64(port.directLast) ? port.directLast : jack_nframes_t(frame);
        if (frame < int64(cycle.frames) && length <= jack_midi_max_event_size(port.buffer)) {
            if (jack_midi_data_t* out = jack_midi_event_reserve(port.buffer, offset, length)) {
                // A channel message's few bytes cost less by hand than through memcpy.
                if (length <= 3) {
                    for (size_t i = 0; i < length; i++)
                        out[i] = data[i];
                } else {
                    memcpy(out, data, length);
                }
                port.directLast = offset;
                return;
            }
        }
        // Not due yet, or longer than the room left: it and what follows keep their order
        // through the ring.
        port.direct = false;
    }
    port.cycleRing->Write(time, data, length);
}

void JackEventCodec::_Merge(void* buffer, const JackCycleClock& clock,
                            const JackCycleClock::Cycle& cycle, JackLocalPort& port,
                            jack_nframes_t last)
{
    int64 frame;
    MidiRing::Header header;
    while (MidiRing* ring = _Next(clock, cycle, port, &frame, &header)) {
        jack_nframes_t offset = frame < static_cast<int64>(last) ? last : frame;
        // Asked first, because a refused reservation makes libjack print from this thread.
        size_t room = jack_midi_max_event_size(buffer);
        if (header.length > room) {
            if (jack_midi_get_event_count(buffer) > 0)
                break; // the rest waits for the next cycle
            // Larger than an empty buffer takes: the first piece now, the others after it.
            port.pieceRing = ring;
            port.pieceSent = 0;
            _Continue(buffer, port);
            return;
        }
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, offset, header.length);
        if (data == nullptr)
            break;
        ring->Read(&header, data, header.length);
        last = offset;
    }
}

// The next piece of a long message, at the start of the cycle; whether the message is out.
bool JackEventCodec::_Continue(void* buffer, JackLocalPort& port)
{
    MidiRing& ring = *port.pieceRing;
    MidiRing::Header header;
    ring.Peek(&header);
    size_t piece = header.length - port.pieceSent;
    size_t room = jack_midi_max_event_size(buffer);
    if (piece > room)
        piece = room;
    jack_midi_data_t* data = piece > 0 ? jack_midi_event_reserve(buffer, 0, piece) : nullptr;
    if (data == nullptr)
        return false;
    ring.PeekBytes(port.pieceSent, data, piece);
    port.pieceSent += piece;
    if (port.pieceSent < header.length)
        return false;
    ring.Read(&header, nullptr, 0);
    port.pieceRing = nullptr;
    port.pieceSent = 0;
    return true;
}

// The ring whose next record goes first, its frame and its header; null when neither has one
// due.
MidiRing* JackEventCodec::_Next(const JackCycleClock& clock, const JackCycleClock::Cycle& cycle,
                                JackLocalPort& port, int64* frame, MidiRing::Header* next)
{
    const int64 frames = cycle.frames;
    MidiRing::Header header;
    MidiRing* found = nullptr;
    // Sprayed inside this cycle: at the very frame of the event that caused it.
    if (port.cycleRing && port.cycleRing->Peek(&header)) {
        int64 own = clock.OffsetOf(header.time, cycle);
        if (own < frames) {
            found = port.cycleRing.get();
            *frame = own;
            *next = header;
        }
    }
    // From any other thread: one period after the stamp's own frame, so that events sprayed
    // on their way through a consumer's own thread keep their spacing, at a constant delay.
    // Stamps long past land at the start of the cycle.
    if (port.ring->Peek(&header)) {
        int64 later = clock.OffsetOf(header.time, cycle) + frames;
        if (later < frames && (found == nullptr || later < *frame)) {
            found = port.ring.get();
            *frame = later;
            *next = header;
        }
    }
    return found;
}

} // namespace BPrivate
