#include "MidiRoster.h"

#include "MidiClientName.h"
#include "MidiRosterState.h"

using BPrivate::MidiRosterState;

BMidiRoster::BMidiRoster() {}

BMidiRoster::~BMidiRoster() {}

BMidiRoster* BMidiRoster::MidiRoster()
{
    return MidiRosterState::Default().Roster();
}

bool BMidiRoster::ServiceReachable(BString* awaited)
{
    MidiRosterState& state = MidiRosterState::Default();
    if (awaited != NULL)
        awaited->SetTo(state.AwaitedService().c_str());
    return state.ServiceReachable();
}

bool BMidiRoster::SetClientName(const char* name)
{
    return BPrivate::set_midi_client_name(name);
}

BMidiEndpoint* BMidiRoster::NextEndpoint(int32* id)
{
    return MidiRosterState::Default().Next(id, MidiRosterState::kAny);
}

BMidiProducer* BMidiRoster::NextProducer(int32* id)
{
    return static_cast<BMidiProducer*>(
        MidiRosterState::Default().Next(id, MidiRosterState::kProducers));
}

BMidiConsumer* BMidiRoster::NextConsumer(int32* id)
{
    return static_cast<BMidiConsumer*>(
        MidiRosterState::Default().Next(id, MidiRosterState::kConsumers));
}

BMidiEndpoint* BMidiRoster::FindEndpoint(int32 id, bool localOnly)
{
    return MidiRosterState::Default().Find(id, localOnly, MidiRosterState::kAny);
}

BMidiProducer* BMidiRoster::FindProducer(int32 id, bool localOnly)
{
    return static_cast<BMidiProducer*>(
        MidiRosterState::Default().Find(id, localOnly, MidiRosterState::kProducers));
}

BMidiConsumer* BMidiRoster::FindConsumer(int32 id, bool localOnly)
{
    return static_cast<BMidiConsumer*>(
        MidiRosterState::Default().Find(id, localOnly, MidiRosterState::kConsumers));
}

void BMidiRoster::StartWatching(const BMessenger* watcher)
{
    MidiRosterState::Default().StartWatching(watcher);
}

void BMidiRoster::StopWatching()
{
    MidiRosterState::Default().StopWatching();
}

status_t BMidiRoster::Register(BMidiEndpoint* endpoint)
{
    return MidiRosterState::Default().Register(endpoint);
}

status_t BMidiRoster::Unregister(BMidiEndpoint* endpoint)
{
    return MidiRosterState::Default().Unregister(endpoint);
}
