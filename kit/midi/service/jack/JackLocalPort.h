#pragma once

#include <SupportDefs.h>

#include <jack/jack.h>

#include <memory>
#include <string>

#include "../../MidiRing.h"

namespace BPrivate {

class MidiConsumerCore;

// A port of this client for one local endpoint: a producer's output port with the ring its
// sends fill, or a consumer's input port. Owned by the service; the process cycle reads it
// from its slot until the slot is cleared and a cycle has passed.
struct JackLocalPort
{
    jack_port_t* port = nullptr;
    bool isOutput = false;
    int32 id = -1;
    std::string shortName;
    bool hasPrettyName = false;
    MidiConsumerCore* consumer = nullptr; // an input port's consumer
    std::unique_ptr<MidiRing> ring;       // an output port's events
    // What a real-time-safe consumer's hooks sprayed inside the cycle, for the same cycle:
    // written and read by the process thread alone.
    std::unique_ptr<MidiRing> cycleRing;
    // A message longer than the port's largest event goes out in pieces, one a cycle: the
    // ring that holds it and how many of its bytes are out (the process thread's own).
    MidiRing* pieceRing = nullptr;
    size_t pieceSent = 0;
    // The port's buffer in the cycle under way, taken before the hooks run (`begun`); an
    // output's while `direct` takes their sprays straight in, the last at `directLast` (see
    // JackEventCodec::Begin). The process thread's own.
    void* buffer = nullptr;
    bool begun = false;
    bool direct = false;
    jack_nframes_t directLast = 0;
    int slot = -1;
};

} // namespace BPrivate
