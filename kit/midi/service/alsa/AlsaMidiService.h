#pragma once

#include <alsa/asoundlib.h>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>

#include "../MidiService.h"
#include "AlsaAnnounceTranslator.h"
#include "AlsaInputAssembler.h"
#include "AlsaOutputStream.h"

namespace BPrivate {

// MIDI between programs through the ALSA sequencer: one client per process, named after the
// program, with a port for every registered local endpoint. The other clients' ports are the
// remote endpoints, followed through the announce port on a thread of the service, which also
// receives the events of the consumers' ports. Connections are subscriptions. Properties have
// no place in the sequencer: those of the local endpoints stay in the process, those of the
// others say which client (and device) a port belongs to.
class AlsaMidiService : public MidiService
{
public:
    AlsaMidiService();
    ~AlsaMidiService() override;

    const char* Name() const override { return "alsa"; }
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

    // Whether the sequencer device opens, without making a client.
    static bool Available();
    static MidiService* Create() { return new AlsaMidiService; }

private:
    struct LocalPort
    {
        BMidiEndpoint* endpoint;
        int port;
        AlsaOutputStream output;  // a producer's, used under its lock
        AlsaInputAssembler input; // a consumer's, used on the service's thread
    };

    status_t _Open();
    status_t _OpenQueue();
    void _Close();
    void _Scan(AlsaNotifications& out);
    void _ScanClient(int client, AlsaNotifications& out);
    void _ScanSubscriptions(AlsaAddress sender, AlsaNotifications& out);
    bool _ReadPort(const snd_seq_client_info_t* client, const snd_seq_port_info_t* port,
                   AlsaPortInfo* info);
    bool _ReadPort(AlsaAddress address, AlsaPortInfo* info);
    void _Tell(const AlsaNotifications& notifications);

    void _RaisePriority();
    void _Run();
    bool _ClientDropped(const pollfd* fds, int count) const;
    void _ReadEvents();
    void _Announced(const snd_seq_event_t& event);
    void _Received(const snd_seq_event_t& event);
    void _Report();

    status_t _Subscribe(const BMidiEndpoint* producer, const BMidiEndpoint* consumer,
                        bool subscribe);
    bool _Output(snd_seq_event_t* event);
    void _Schedule(snd_seq_event_t* event, bigtime_t time);

    snd_seq_t* fSeq = nullptr;
    int fClient = -1;
    int fAnnouncePort = -1;
    int fQueue = -1;
    bigtime_t fQueueStart = 0;
    MidiServiceListener* fListener = nullptr;
    int fWakePipe[2] = {-1, -1};
    std::thread fThread;

    // Guards the translator and the local ports; never held while the listener is told.
    mutable std::mutex fLock;
    std::unique_ptr<AlsaAnnounceTranslator> fTranslator;
    std::map<int32, std::unique_ptr<LocalPort>> fLocalPorts; // by endpoint id
    std::map<int, LocalPort*> fConsumerPorts;                // by port number

    // Guards the handle for everything but reading events, which only the thread does.
    std::mutex fSeqLock;

    std::atomic<uint32> fOutputDropped{0};
    uint32 fInputLost = 0;
    uint32 fOversized = 0;
    bigtime_t fLastReport = 0;
};

} // namespace BPrivate
