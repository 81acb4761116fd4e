#pragma once

#include <jack/jack.h>
#include <jack/metadata.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "../MidiService.h"
#include "JackGraphSettling.h"
#include "JackLocalPort.h"
#include "JackPortGroups.h"
#include "JackProcessCycle.h"

namespace BPrivate {

// MIDI between programs through a JACK server: one client per process, named after the
// program; each registered local producer is a MIDI output port, each registered local
// consumer an input port; every other client's MIDI port is a remote endpoint.
//
// Threads: the process callback (JackProcessCycle) is real-time and only moves bytes between
// lock-free rings and the port buffers. JACK's other callbacks run on its notification thread,
// which must not call back into the server, so they only queue what happened for the service's own
// worker thread, which asks the server and tells the roster.
class JackMidiService : public MidiService
{
public:
    // Through PipeWire's own libjack, or through the one the dynamic linker finds.
    explicit JackMidiService(bool throughPipeWire = false);
    ~JackMidiService() override;

    const char* Name() const override { return "jack"; }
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
    bool EchoesOwnChanges() const override { return true; }

    static bool Available();
    static MidiService* Create() { return new JackMidiService; }
    // A PipeWire daemon answers and its libjack is installed.
    static bool PipeWireAvailable();
    static MidiService* CreateForPipeWire() { return new JackMidiService(true); }

    // The client's name in the JACK graph (after the server made it unique).
    const char* ClientName() const;

    // The lock that every call of libjack's metadata functions in this process must hold
    // (see JackMetadata::Lock).
    static std::mutex& MetadataLock();

    // For tests: a function each callback of libjack's threads calls inside the gate (see
    // _Enter()) with its service, and how often a stop found one inside and waited for it.
    static void SetInsideHook(void (*hook)(JackMidiService* service));
    uint32 GateWaits() const { return fGateWaits.load(); }

private:
    struct RemotePort
    {
        int32 id = -1;
        std::string fullName;
        bool isProducer = false; // a JACK output port
        jack_uuid_t uuid = 0;
        std::string name; // what the roster shows
    };
    struct Event
    {
        enum Kind
        {
            kRegistered,
            kUnregistered,
            kRenamed,
            kConnection,
            kProperty,
            kShutdown
        };
        Kind kind;
        jack_port_id_t port = 0;
        jack_port_id_t other = 0;
        bool on = false;
        jack_uuid_t subject = 0;
        std::string key;
        std::string name;
        uint64 serial = 0; // the order in which the callbacks told of it
    };

    // Room for the longest System Exclusive message the kit passes, and more.
    static constexpr size_t kRingSize = 2 * 1024 * 1024;

    // Notification thread.
    static void _PortRegistration(jack_port_id_t port, int registered, void* data);
    static void _PortRename(jack_port_id_t port, const char* oldName, const char* newName,
                            void* data);
    static void _PortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* data);
    static void _PropertyChange(jack_uuid_t subject, const char* key, jack_property_change_t change,
                                void* data);
    static void _Shutdown(void* data);
    void _Post(Event&& event);
    // libjack ends the client's threads by cancelling them, wherever they are, when it
    // closes the client: one cut off in the allocator or in stdio leaves its lock held, and
    // the close, or the process' next allocation or line, waits for ever. The callbacks pass
    // this gate, which Stop() closes, and the client goes only once none is inside.
    bool _Enter();
    void _Leave();

    // Worker thread.
    void _WorkerLoop();
    void _Handle(const Event& event);
    // `fresh`: told by a registration after Start() looked at the graph, which may replace
    // a port of the same index that was never reported gone.
    void _AddRemote(jack_port_t* port, bool fresh = false);
    void _RemoveRemote(jack_port_id_t portID);
    void _UpdateLatency(jack_port_t* port, int32 id);
    void _RefreshLatencies();
    void _RenameRemote(jack_port_id_t portID);
    void _ReconcileConnection(jack_port_id_t a, jack_port_id_t b);
    void _ConnectionEvent(jack_port_id_t a, jack_port_id_t b, bool connected);
    bool _Pair(jack_port_id_t a, jack_port_id_t b, jack_port_t** output, jack_port_t** input,
               int32* producer, int32* consumer);
    void _PropertyChanged(jack_uuid_t subject, const std::string& key);
    void _ReportDropped();
    int32 _EndpointOf(jack_port_t* port);

    std::string _UniqueShortName(const char* name, const JackLocalPort* except);
    void _JoinPortGroup(JackLocalPort* local, const char* name);
    std::string _PortName(const BMidiEndpoint* endpoint) const;

    MidiServiceListener* fListener = nullptr;
    const bool fThroughPipeWire;
    jack_client_t* fClient = nullptr;
    int64 fSampleRate = 48000;
    std::atomic<bool> fActive{false};
    std::atomic<int> fInside{0}; // callbacks inside the gate
    std::atomic<bool> fGateClosed{false};
    std::atomic<uint32> fGateWaits{0};
    JackProcessCycle fCycle;
    JackGraphSettling fSettling;

    mutable std::mutex fLock;                                    // guards the port tables
    std::map<int32, std::unique_ptr<JackLocalPort>> fLocalPorts; // by endpoint id
    JackPortGroups fPortGroups;                                  // under fLock
    std::map<jack_port_id_t, RemotePort> fRemotePorts;           // by JACK port id
    std::map<int32, jack_port_id_t> fRemoteIDs;                  // endpoint id -> port id

    bigtime_t fLastDropReport = 0; // the worker's own
    bigtime_t fLastLatencyCheck = 0;
    uint32 fDropped = 0;
    std::mutex fWorkLock; // one report at a time: the worker's or the first scan's
    std::mutex fQueueLock;
    std::condition_variable fQueueChanged;
    std::deque<Event> fQueue;
    uint64 fPosted = 0;      // under fQueueLock
    uint64 fSeenAtStart = 0; // under fWorkLock: the events that Start()'s look already holds
    bool fQuit = false;
    std::thread fWorker;
};

} // namespace BPrivate
