#include "JackEventCodec.h"

#include <jack/midiport.h>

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
    jack_midi_clear_buffer(buffer);
    if (port.pieceRing != nullptr && !_Continue(buffer, port))
        return;
    jack_nframes_t last = 0;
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
