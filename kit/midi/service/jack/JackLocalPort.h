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
    int slot = -1;
};

} // namespace BPrivate
