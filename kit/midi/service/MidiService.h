#pragma once

#include <SupportDefs.h>

class BMessage;
class BMidiEndpoint;

namespace BPrivate {

// What a service tells the roster about the endpoints of other programs and about the
// connections that it carries. Called on a thread of the service (never a real-time one),
// with no lock of the service held that the roster's calls into the service would need.
class MidiServiceListener
{
public:
    virtual ~MidiServiceListener() = default;

    virtual int32 NewEndpointID() = 0;
    virtual void RemoteRegistered(int32 id, bool isProducer, const char* name,
                                  const BMessage* properties) = 0;
    virtual void RemoteUnregistered(int32 id) = 0;
    virtual void RemoteRenamed(int32 id, const char* name) = 0;
    virtual void RemotePropertiesChanged(int32 id, const BMessage& properties) = 0;
    virtual void RemoteLatencyChanged(int32 id, bigtime_t latency) = 0;
    // A connection the service carries appeared or went, whoever made or broke it.
    virtual void ConnectionChanged(int32 producer, int32 consumer, bool connected) = 0;
    // The service has ended under the process (its server stopped, its client was dropped).
    // The roster takes it away and looks for one again; nothing else is to be reported.
    virtual void ServiceLost() = 0;
};

// A transport of MIDI between programs. The roster keeps the endpoints, their connections
// and the in-process deliveries; a service publishes the registered local endpoints as its
// ports, reports the other programs' ports as remote endpoints and moves the bytes of the
// connections it carries.
class MidiService
{
public:
    virtual ~MidiService() = default;

    virtual const char* Name() const = 0;
    // Reports the remote endpoints and connections that exist through the listener before it
    // returns, later changes from a thread of its own.
    virtual status_t Start(MidiServiceListener* listener) = 0;
    // Ends every callback; the listener is not called afterwards.
    virtual void Stop() = 0;

    // A local endpoint becomes a port (and, for a producer, the service sets the cookie that
    // Send() gets back) or stops being one.
    virtual status_t Register(BMidiEndpoint* endpoint) = 0;
    virtual void Unregister(BMidiEndpoint* endpoint) = 0;
    virtual void Renamed(BMidiEndpoint* endpoint) = 0;
    virtual void PropertiesChanged(BMidiEndpoint* endpoint, const BMessage& properties) = 0;

    // Whether a connection between these two goes through the service (both are its ports);
    // a connection it does not carry is delivered in process.
    virtual bool Carries(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) const = 0;
    virtual status_t Connect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) = 0;
    virtual status_t Disconnect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) = 0;

    // Whether the service reports the connections that the roster itself made or broke
    // through Connect() and Disconnect() back to it as well (the roster then expects them and
    // does not take them for new changes).
    virtual bool EchoesOwnChanges() const { return false; }

    // Bytes sprayed by a registered local producer; called under that producer's lock, so
    // calls for one producer never overlap, except inside the service's own real-time cycle
    // (MidiDirectScope::InCycle), from which it comes without the lock.
    virtual void Send(void* cookie, const uint8* data, size_t length, bigtime_t time) = 0;
};

// The services this build knows, in the order of preference, ended by an entry whose name is
// NULL. `available` tells whether the service can be had now without starting anything;
// `label` names it for a user ("JACK"), `server` says what runs it ("the JACK server").
struct MidiServiceEntry
{
    const char* name;
    bool (*available)();
    MidiService* (*create)();
    const char* label;
    const char* server;
};

const MidiServiceEntry* midi_services();

} // namespace BPrivate
