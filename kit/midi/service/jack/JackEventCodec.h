#pragma once

#include <SupportDefs.h>

#include "JackCycleClock.h"

namespace BPrivate {

class MidiRing;

// The kit's time-stamped records and a JACK MIDI port buffer, both ways, for one cycle. Real-
// time: neither direction allocates, locks or prints.
class JackEventCodec
{
public:
    // An input port's events into the ring, each stamped with its frame's time; how many.
    static uint32 Take(void* buffer, const JackCycleClock::Cycle& cycle, MidiRing& ring);
    // An output port's buffer, cleared, then filled with the records whose time has come.
    static void Fill(void* buffer, const JackCycleClock& clock, const JackCycleClock::Cycle& cycle,
                     MidiRing& ring);
};

} // namespace BPrivate
