/*
 * Declares the MIDI service that links to nothing outside the process, along with the two static
 * functions through which it is chosen and made. It adds no fields to its base, so an instance
 * holds no connection state of its own.
 */
#pragma once

#include "../MidiService.h"

namespace BPrivate {

// Endpoints of this process only: every connection is delivered in process by the roster.
class LocalMidiService : public MidiService
{
public:
    const char* Name() const override { return "local"; }
    status_t Start(MidiServiceListener* listener) override;
    void Stop() override;

    status_t Register(BMidiEndpoint* endpoint) override;
    void Unregister(BMidiEndpoint* endpoint) override;
    void Renamed(BMidiEndpoint* endpoint) override;
    void PropertiesChanged(BMidiEndpoint* endpoint, const BMessage& properties) override;

    bool Carries(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) const override;
    status_t Connect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) override;
    status_t Disconnect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) override;
    void Send(void* cookie, const uint8* data, size_t length, bigtime_t time) override;

    static bool Available() { return true; }
    // The caller owns the object. Plain new reports a lack of memory by throwing, so null isn't
    // returned.
    static MidiService* Create() { return new LocalMidiService; }
};

} // namespace BPrivate
