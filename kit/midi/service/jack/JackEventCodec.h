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

private:
    static bool _Continue(void* buffer, JackLocalPort& port);
    static MidiRing* _Next(const JackCycleClock& clock, const JackCycleClock::Cycle& cycle,
                           JackLocalPort& port, int64* frame, MidiRing::Header* next);
};

} // namespace BPrivate
