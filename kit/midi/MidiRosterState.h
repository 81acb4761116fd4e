#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <List.h>
#include <Message.h>
#include <Messenger.h>
#include <MidiConsumer.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>

#include "MidiServiceKeeper.h"
#include "service/MidiService.h"

namespace BPrivate {

class MidiConsumerCore;
class MidiProducerCore;

// The process' MIDI roster: every endpoint that exists (local ones from their construction,
// remote ones while their service reports them), the connections between them, the watcher
// and its notifications, and the service. The service may come and go under the process
// (see MidiServiceKeeper): local endpoints stay registered with the roster meanwhile and get
// their ports again when it is back. Lock order: the service lock (shared; exclusive only to
// change the service), the change lock, this state's lock, then a producer's, then a
// consumer's queue; no hook runs under any of the first three, no service call under the
// state's lock.
class MidiRosterState : public MidiServiceListener
{
public:
    enum Kind
    {
        kAny,
        kProducers,
        kConsumers
    };

    static MidiRosterState& Default();
    // The roster object, NULL when the process is to have no MIDI.
    BMidiRoster* Roster() { return fHasRoster ? fRoster : NULL; }
    // Whether a service is there now; while it is not, what the roster waits for.
    bool ServiceReachable() const { return fKeeper.Reachable(); }
    std::string AwaitedService() const { return fKeeper.Awaited(); }

    void AddLocal(BMidiEndpoint* endpoint);
    void Retire(BMidiEndpoint* endpoint);
    status_t Register(BMidiEndpoint* endpoint);
    status_t Unregister(BMidiEndpoint* endpoint);
    void Renamed(BMidiEndpoint* endpoint);
    void PropertiesChanged(BMidiEndpoint* endpoint);
    void LatencyChanged(BMidiConsumer* consumer);

    BMidiEndpoint* Find(int32 id, bool localOnly, Kind kind);
    BMidiEndpoint* Next(int32* id, Kind kind);

    status_t Connect(BMidiProducer* producer, BMidiConsumer* consumer);
    status_t Disconnect(BMidiProducer* producer, BMidiConsumer* consumer);
    bool IsConnected(const BMidiProducer* producer, const BMidiConsumer* consumer);
    BList* Connections(const BMidiProducer* producer);

    void StartWatching(const BMessenger* watcher);
    void StopWatching();

    // Stops the service (its ports go, remote endpoints stay as they are) and stops looking
    // for another; for programs and tests that must end the service before its server goes.
    void Shutdown();

    // The keeper's side: a started service comes into use, with a port for every registered
    // local endpoint; the one in use is stopped and taken away, with every remote endpoint
    // and every connection it carried.
    void InstallService(std::unique_ptr<MidiService> service);
    void RemoveService();

    // MidiServiceListener
    int32 NewEndpointID() override;
    void RemoteRegistered(int32 id, bool isProducer, const char* name,
                          const BMessage* properties) override;
    void RemoteUnregistered(int32 id) override;
    void RemoteRenamed(int32 id, const char* name) override;
    void RemotePropertiesChanged(int32 id, const BMessage& properties) override;
    void RemoteLatencyChanged(int32 id, bigtime_t latency) override;
    void ConnectionChanged(int32 producer, int32 consumer, bool connected) override;
    void ServiceLost() override;

    static MidiConsumerCore* CoreOf(BMidiLocalConsumer* consumer) { return consumer->fCore; }
    static MidiProducerCore* CoreOf(const BMidiLocalProducer* producer) { return producer->fCore; }
    // A reference, unless the endpoint is already on its way out.
    static bool TryAcquire(BMidiEndpoint* endpoint);

private:
    MidiRosterState();
    ~MidiRosterState() override;

    typedef std::pair<int32, int32> Pair;
    struct Hook
    {
        BMidiLocalProducer* producer;
        BMidiConsumer* consumer;
        bool connected;
        bool consumerHeld;
    };

    status_t _EnsurePort(BMidiEndpoint* endpoint);
    void _ExpectEcho(int32 producer, int32 consumer, bool connected);
    bool _ForgetEcho(int32 producer, int32 consumer, bool connected);
    BMidiEndpoint* _Lookup(int32 id) const;
    bool _Visible(const BMidiEndpoint* endpoint) const;
    bool _Record(BMidiProducer* producer, BMidiConsumer* consumer, bool viaService);
    bool _Unrecord(BMidiProducer* producer, BMidiConsumer* consumer);
    void _QueueHook(std::vector<Hook>& hooks, BMidiProducer* producer, BMidiConsumer* consumer,
                    bool connected, const BMidiEndpoint* skip = NULL);
    static void _RunHooks(std::vector<Hook>& hooks);
    void _DropConnections(BMidiEndpoint* endpoint, bool onlyViaService, std::vector<Hook>& hooks);
    void _AnnounceConnections(BMidiEndpoint* endpoint, uint32 op);
    std::vector<BMidiEndpoint*> _HeldEndpoints(bool local);
    void _ForgetRemotes();

    void _NotifyEndpoint(uint32 op, BMidiEndpoint* endpoint, BMessage* extra = NULL);
    void _NotifyConnection(uint32 op, int32 producer, int32 consumer);
    void _Queue(BMessage&& message);
    void _NotifierLoop();

    BMidiRoster* fRoster;
    bool fHasRoster = false;
    // Held shared around every call into the service, exclusively only to change it.
    std::shared_mutex fServiceLock;
    std::unique_ptr<MidiService> fService;

    std::mutex fPortLock; // one service registration at a time
    // Connections the service carries change one at a time: a change of this process' own,
    // from the service's call to its record, or one report of the service. A report that
    // came in between would be taken for the echo of the change, or undone by its record.
    std::mutex fChangeLock;
    std::mutex fLock;
    std::map<int32, BMidiEndpoint*> fEndpoints;
    std::map<Pair, bool> fConnections; // (producer, consumer) -> carried by the service

    // Connections this process made or broke through the service, whose report is to come.
    struct Echo
    {
        int32 producer;
        int32 consumer;
        bool connected;
        bigtime_t expires;
    };
    static constexpr bigtime_t kEchoPatience = 5000000;
    std::vector<Echo> fEchoes;

    std::mutex fNotifyLock;
    std::condition_variable fNotifyCondition;
    std::deque<BMessage> fNotifications;
    std::unique_ptr<BMessenger> fWatcher;
    std::thread fNotifier;
    bool fNotifierQuit = false;

    MidiServiceKeeper fKeeper;
};

} // namespace BPrivate
