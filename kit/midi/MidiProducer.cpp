/*
 * The calls on a producer keep no state of their own: connecting, disconnecting and asking about
 * connections all go to the process' one roster state, which records each connection as a pair of
 * endpoint ids.
 */
#include "MidiProducer.h"

#include "MidiRosterState.h"

using BPrivate::MidiRosterState;

BMidiProducer::BMidiProducer(const char* name, bool isLocal, int32 id)
    : BMidiEndpoint(name, true, isLocal, id)
{
}

BMidiProducer::~BMidiProducer() {}

status_t BMidiProducer::Connect(BMidiConsumer* consumer)
{
    return MidiRosterState::Default().Connect(this, consumer);
}

status_t BMidiProducer::Disconnect(BMidiConsumer* consumer)
{
    return MidiRosterState::Default().Disconnect(this, consumer);
}

bool BMidiProducer::IsConnected(BMidiConsumer* consumer) const
{
    return MidiRosterState::Default().IsConnected(this, consumer);
}

BList* BMidiProducer::Connections() const
{
    return MidiRosterState::Default().Connections(this);
}
