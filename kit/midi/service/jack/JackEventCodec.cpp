#include "JackEventCodec.h"

#include <jack/midiport.h>

#include "../../MidiRing.h"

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
                          const JackCycleClock::Cycle& cycle, MidiRing& ring)
{
    jack_midi_clear_buffer(buffer);
    jack_nframes_t last = 0;
    MidiRing::Header header;
    while (ring.Peek(&header)) {
        if (jack_midi_get_event_count(buffer) == 0 &&
            header.length > jack_midi_max_event_size(buffer)) {
            // Larger than an empty port buffer: it can never be sent.
            ring.Read(&header, nullptr, 0);
            ring.CountDropped();
            continue;
        }
        // One period after the stamp's own frame: events sprayed on their way through a
        // consumer's hooks keep their spacing, at a constant delay. Stamps long past land at
        // the start of the cycle.
        int64 frame = clock.OffsetOf(header.time, cycle) + cycle.frames;
        if (frame >= static_cast<int64>(cycle.frames))
            break;
        jack_nframes_t offset = frame < static_cast<int64>(last) ? last : frame;
        // A full buffer: the rest waits for the next cycle. (Asked first, because a refused
        // reservation makes libjack print from this real-time thread.)
        if (jack_midi_max_event_size(buffer) < header.length)
            break;
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, offset, header.length);
        if (data == nullptr)
            break;
        ring.Read(&header, data, header.length);
        last = offset;
    }
}

} // namespace BPrivate
