/*
 * Implements a service with nothing behind it: starting and registering succeed without storing
 * the listener or endpoint, and the notifications do nothing. Carries() refuses every pair, which
 * agrees with Connect() and Disconnect() failing.
 */
#include "LocalMidiService.h"

namespace BPrivate {

status_t LocalMidiService::Start(MidiServiceListener* listener)
{
    return B_OK;
}

void LocalMidiService::Stop() {}

status_t LocalMidiService::Register(BMidiEndpoint* endpoint)
{
    return B_OK;
}

void LocalMidiService::Unregister(BMidiEndpoint* endpoint) {}

void LocalMidiService::Renamed(BMidiEndpoint* endpoint) {}

void LocalMidiService::PropertiesChanged(BMidiEndpoint* endpoint, const BMessage& properties) {}

bool LocalMidiService::Carries(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) const
{
    return false;
}

status_t LocalMidiService::Connect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer)
{
    return B_NOT_ALLOWED;
}

status_t LocalMidiService::Disconnect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer)
{
    return B_NOT_ALLOWED;
}

// The data is dropped without a status, so a caller can't tell that nothing went out.
void LocalMidiService::Send(void* cookie, const uint8* data, size_t length, bigtime_t time) {}

} // namespace BPrivate
