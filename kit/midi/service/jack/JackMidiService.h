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

#include "../../MidiRing.h"
#include "../MidiService.h"

namespace BPrivate {

class MidiConsumerCore;

// MIDI between programs through a JACK server: one client per process, named after the
// program; each registered local producer is a MIDI output port, each registered local
// consumer an input port; every other client's MIDI port is a remote endpoint.
//
// Threads: the process callback is real-time and only moves bytes between lock-free rings
// and the port buffers. JACK's other callbacks run on its notification thread, which must not
// call back into the server, so they only queue what happened for the service's own worker
// thread, which asks the server and tells the roster.
class JackMidiService : public MidiService
{
public:
    JackMidiService();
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

    static bool Available() { return true; }
    static MidiService* Create() { return new JackMidiService; }

    // The client's name in the JACK graph (after the server made it unique).
    const char* ClientName() const;

    // libjack's metadata functions share state without a lock of their own (and its database
    // is shared by every JACK program of the user): every call in this process, by this
    // service or by anyone else, must hold this lock.
    static std::mutex& MetadataLock();

private:
    struct LocalPort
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
    };

    static constexpr int kMaxPorts = 256;
    static constexpr size_t kRingSize = 256 * 1024;

    // One process cycle: its first frame and its span on the system_time() clock.
    struct Cycle
    {
        jack_nframes_t frame = 0;
        bigtime_t start = 0;
        bigtime_t end = 0;
        jack_nframes_t frames = 1;
    };
    static constexpr uint32 kHistory = 32;

    // Real-time.
    static int _Process(jack_nframes_t frames, void* data);
    const Cycle& _NoteCycle(jack_nframes_t frames);
    static bigtime_t _TimeOf(const Cycle& cycle, jack_nframes_t offset);
    int64 _OffsetOf(bigtime_t time, const Cycle& current) const;
    void _Output(LocalPort* port, const Cycle& cycle);
    void _Input(LocalPort* port, const Cycle& cycle);

    // Notification thread.
    static void _PortRegistration(jack_port_id_t port, int registered, void* data);
    static void _PortRename(jack_port_id_t port, const char* oldName, const char* newName,
                            void* data);
    static void _PortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* data);
    static void _PropertyChange(jack_uuid_t subject, const char* key, jack_property_change_t change,
                                void* data);
    static void _Shutdown(void* data);
    void _Post(Event&& event);

    // Worker thread.
    void _WorkerLoop();
    void _Handle(const Event& event);
    void _AddRemote(jack_port_t* port);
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
    std::string _RemoteName(jack_port_t* port);
    void _OwnerProperties(jack_port_t* port, BMessage* properties);

    std::string _UniqueShortName(const char* name, const LocalPort* except);
    std::string _PortName(const BMidiEndpoint* endpoint) const;
    void _PublishPrettyName(LocalPort* port, const char* name);
    void _PublishIcons(LocalPort* port, const BMessage& properties);
    bool _RemoteProperties(jack_uuid_t uuid, BMessage* properties);
    void _WaitForCycle();

    MidiServiceListener* fListener = nullptr;
    jack_client_t* fClient = nullptr;
    bigtime_t fClockOffset = 0; // system_time() minus jack_get_time()
    int64 fSampleRate = 48000;
    std::atomic<bool> fActive{false};

    std::atomic<LocalPort*> fSlots[kMaxPorts] = {};
    std::atomic<bool> fInProcess{false};
    std::atomic<uint64> fCycles{0};
    Cycle fHistory[kHistory]; // the process thread's own
    uint32 fHistoryCount = 0;

    mutable std::mutex fLock;                                // guards the port tables
    std::map<int32, std::unique_ptr<LocalPort>> fLocalPorts; // by endpoint id
    std::map<jack_port_id_t, RemotePort> fRemotePorts;       // by JACK port id
    std::map<int32, jack_port_id_t> fRemoteIDs;              // endpoint id -> port id

    bigtime_t fLastDropReport = 0; // the worker's own
    bigtime_t fLastLatencyCheck = 0;
    uint32 fDropped = 0;
    std::mutex fWorkLock; // one report at a time: the worker's or the first scan's
    std::mutex fQueueLock;
    std::condition_variable fQueueChanged;
    std::deque<Event> fQueue;
    bool fQuit = false;
    std::thread fWorker;
};

} // namespace BPrivate
