#pragma once

#include <SupportDefs.h>

#include "../../MidiRing.h"
#include "JackCycleClock.h"

namespace BPrivate {

struct JackLocalPort;

// The kit's time-stamped records and a JACK MIDI port buffer, both ways, for one cycle. Real-
// time: neither direction allocates, locks or prints.
class JackEventCodec
{
public:
    // An input port's events into the ring, each stamped with its frame's time; how many.
    static uint32 Take(void* buffer, const JackCycleClock::Cycle& cycle, MidiRing& ring);
    // An output port's buffer, cleared, then filled with the records whose time has come:
    // those sprayed inside this cycle at their own frames, the others one period after their
    // stamps, merged in the order of their frames. A record longer than the largest event
    // an empty buffer takes goes out as consecutive pieces in consecutive cycles, each cycle's
    // first event, and nothing else of the port goes between them.
    static void Fill(void* buffer, const JackCycleClock& clock, const JackCycleClock::Cycle& cycle,
                     JackLocalPort& port);
    // Before the hooks of the cycle run: when the port has nothing else due in the cycle (no
    // piece under way, nothing left of the hooks' earlier sprays, no record of another thread
    // due), its buffer is cleared and takes their sprays as they come (see Put); Fill() then
    // adds what it must after them. The same bytes at the same frames as through the cycle
    // ring, without the ring's copies and the frame look-ups.
    static void Begin(void* buffer, const JackCycleClock& clock, const JackCycleClock::Cycle& cycle,
                      JackLocalPort& port);
    // A hook's spray inside the cycle: into the buffer at its frame while it can go there (due
    // in this cycle, room for it), else, and for the rest of the cycle, into the cycle ring.
    // The caller may know the stamp's frame (`knownTime` stamps `knownFrame`).
    static void Put(const JackCycleClock& clock, const JackCycleClock::Cycle& cycle,
                    JackLocalPort& port, bigtime_t time, const uint8* data, size_t length,
                    bigtime_t knownTime = -1, jack_nframes_t knownFrame = 0);

private:
    static void _Merge(void* buffer, const JackCycleClock& clock,
                       const JackCycleClock::Cycle& cycle, JackLocalPort& port,
                       jack_nframes_t last);
    static bool _Continue(void* buffer, JackLocalPort& port);
    static MidiRing* _Next(const JackCycleClock& clock, const JackCycleClock::Cycle& cycle,
                           JackLocalPort& port, int64* frame, MidiRing::Header* next);
};

} // namespace BPrivate
