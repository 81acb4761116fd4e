#include "TarvoProducer.h"

#include <Message.h>
#include <MidiConsumer.h>
#include <ZMidiRosterAgent.h>
#include <ZMidiUtils.h>

#include "TarvoDevice.h"

namespace {

const uint32 kOutputConnected = 'Mcon';

} // namespace

TarvoProducer::TarvoProducer(TarvoDevice* device, const char* name)
    : BMidiLocalProducer(name), fDevice(device)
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
        if (ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent()) {
            BMessage request('Zmdi');
            request.AddInt32("be:producer", ID());
            request.AddInt32("be:consumer", consumer->ID());
            request.AddString("be:type", "consumer");
            agent->PostRequest(&request);
        }
    }
    BMidiLocalProducer::Connected(consumer);
}

void TarvoProducer::Disconnected(BMidiConsumer* consumer)
{
    BMidiLocalProducer::Disconnected(consumer);
}
