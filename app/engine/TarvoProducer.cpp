#include "TarvoProducer.h"

#include <MidiConsumer.h>
#include <ZMidiRosterAgent.h>
#include <ZMidiUtils.h>

TarvoProducer::TarvoProducer(const char* name) : BMidiLocalProducer(name)
{
    ZMidiUtils::SetupDefaultProperties(*this);
}

TarvoProducer::~TarvoProducer() {}

void TarvoProducer::Connected(BMidiConsumer* consumer)
{
    // The mixer must never feed itself: a connection to an input of this application is
    // undone by the agent, on its own thread, after the platform has accepted it. The
    // request may not be lost to a busy agent, or every event would circle for ever.
    if (consumer != nullptr && consumer->IsLocal()) {
        if (ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent())
            agent->RequestDisconnect(ID(), consumer->ID(), "consumer");
    }
    BMidiLocalProducer::Connected(consumer);
}
