#include "AlsaMidiService.h"

#include <OS.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>

#include "../../MidiClientName.h"
#include "../../MidiConsumerCore.h"
#include "../../MidiDirectScope.h"
#include "../../MidiParser.h"
#include "../../MidiProducerCore.h"
#include "../../MidiRosterState.h"

namespace BPrivate {

namespace {

// The most events the sequencer keeps for one client; long System Exclusive and events
// scheduled ahead need more than its default.
constexpr int kPoolSize = 2000;
// Room for the longest System Exclusive event that the consumers take, in one read.
constexpr size_t kInputBufferSize = MidiParser::kDefaultSystemExclusiveLimit * 2;
// How long a scheduled event waits, at most, for room in this client's pool.
constexpr int kRoomWaitMilliseconds = 2;
constexpr bigtime_t kReportInterval = 1000000;
// The reader's real-time priority, below that of JACK's servers (which take 10 and up for
// their clients' threads, and audio first).
constexpr int kReaderPriority = 5;

constexpr unsigned int kPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

snd_seq_addr_t seq_address(AlsaAddress address)
{
    snd_seq_addr_t result;
    result.client = static_cast<unsigned char>(address.first);
    result.port = static_cast<unsigned char>(address.second);
    return result;
}

void append_count(std::string& line, uint32 count, const char* what)
{
    if (count == 0)
        return;
    if (!line.empty())
        line += ", ";
    line += std::to_string(count) + " " + what;
}

} // namespace

AlsaMidiService::AlsaMidiService() {}

AlsaMidiService::~AlsaMidiService()
{
    Stop();
}

bool AlsaMidiService::Available()
{
    int fd = open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// #pragma mark - start and stop

status_t AlsaMidiService::Start(MidiServiceListener* listener)
{
    if (fSeq != nullptr)
        return B_OK;
    status_t status = _Open();
    if (status != B_OK)
        return status;
    fListener = listener;
    fTranslator.reset(new AlsaAnnounceTranslator(
        fClient, [listener] { return listener != nullptr ? listener->NewEndpointID() : -1; }));
    // The announce port is followed before the scan, so that nothing changes unseen.
    AlsaNotifications found;
    _Scan(found);
    _Tell(found);
    if (pipe2(fWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "MIDI: cannot start the ALSA sequencer's thread: %s\n", strerror(errno));
        _Close();
        return B_ERROR;
    }
    fThread = std::thread(&AlsaMidiService::_Run, this);
    return B_OK;
}

status_t AlsaMidiService::_Open()
{
    int error = snd_seq_open(&fSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (error < 0) {
        fprintf(stderr, "MIDI: cannot open the ALSA sequencer: %s\n", snd_strerror(error));
        fSeq = nullptr;
        return B_ERROR;
    }
    snd_seq_set_client_name(fSeq, BPrivate::midi_client_name());
    fClient = snd_seq_client_id(fSeq);
    // Larger pools are welcome; the defaults still work.
    snd_seq_set_client_pool_output(fSeq, kPoolSize);
    snd_seq_set_client_pool_input(fSeq, kPoolSize);
    snd_seq_set_input_buffer_size(fSeq, kInputBufferSize);
    fAnnouncePort = snd_seq_create_simple_port(fSeq, "announcements",
                                               SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                               SND_SEQ_PORT_TYPE_APPLICATION);
    if (fAnnouncePort >= 0) {
        error = snd_seq_connect_from(fSeq, fAnnouncePort, SND_SEQ_CLIENT_SYSTEM,
                                     SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    } else {
        error = fAnnouncePort;
    }
    if (error < 0) {
        fprintf(stderr, "MIDI: cannot follow the ALSA sequencer's announcements: %s\n",
                snd_strerror(error));
        _Close();
        return B_ERROR;
    }
    return _OpenQueue();
}

status_t AlsaMidiService::_OpenQueue()
{
    fQueue = snd_seq_alloc_named_queue(fSeq, BPrivate::midi_client_name());
    if (fQueue < 0) {
        fprintf(stderr, "MIDI: no ALSA sequencer queue (%s); events are sent when sprayed\n",
                snd_strerror(fQueue));
        return B_OK;
    }
    snd_seq_start_queue(fSeq, fQueue, NULL);
    snd_seq_drain_output(fSeq);
    // The queue's real time is the time since it started: system_time() less this.
    fQueueStart = system_time();
    return B_OK;
}

void AlsaMidiService::Stop()
{
    if (fThread.joinable()) {
        char wake = 1;
        ssize_t written = write(fWakePipe[1], &wake, 1);
        (void)written;
        fThread.join();
    }
    {
        // No producer calls Send() any more once it has been told.
        std::lock_guard<std::mutex> guard(fLock);
        for (auto& [id, local] : fLocalPorts) {
            if (local->endpoint->IsProducer()) {
                MidiRosterState::CoreOf(static_cast<BMidiLocalProducer*>(local->endpoint))
                    ->SetService(nullptr, nullptr);
            }
        }
        fListener = nullptr;
    }
    _Close();
}

void AlsaMidiService::_Close()
{
    {
        std::lock_guard<std::mutex> guard(fSeqLock);
        if (fSeq != nullptr)
            snd_seq_close(fSeq);
        fSeq = nullptr;
    }
    for (int& fd : fWakePipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

// #pragma mark - the other clients' ports

void AlsaMidiService::_Scan(AlsaNotifications& out)
{
    std::vector<int> clients;
    {
        std::lock_guard<std::mutex> guard(fSeqLock);
        snd_seq_client_info_t* client;
        snd_seq_client_info_alloca(&client);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(fSeq, client) >= 0)
            clients.push_back(snd_seq_client_info_get_client(client));
    }
    for (int client : clients) {
        if (client != SND_SEQ_CLIENT_SYSTEM && client != fClient)
            _ScanClient(client, out);
    }
    std::vector<AlsaAddress> ports;
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (int client : clients) {
            for (AlsaAddress address : fTranslator->PortsOf(client))
                ports.push_back(address);
        }
    }
    for (AlsaAddress address : ports)
        _ScanSubscriptions(address, out);
}

// Brings what the translator knows of one client up to date with the sequencer.
void AlsaMidiService::_ScanClient(int client, AlsaNotifications& out)
{
    std::vector<AlsaPortInfo> ports;
    bool exists;
    {
        std::lock_guard<std::mutex> guard(fSeqLock);
        snd_seq_client_info_t* clientInfo;
        snd_seq_client_info_alloca(&clientInfo);
        exists = snd_seq_get_any_client_info(fSeq, client, clientInfo) >= 0;
        snd_seq_port_info_t* portInfo;
        snd_seq_port_info_alloca(&portInfo);
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (exists && snd_seq_query_next_port(fSeq, portInfo) >= 0) {
            AlsaPortInfo& info = ports.emplace_back();
            _ReadPort(clientInfo, portInfo, &info);
        }
    }
    std::lock_guard<std::mutex> guard(fLock);
    std::vector<AlsaAddress> known = fTranslator->PortsOf(client);
    for (const AlsaPortInfo& info : ports)
        fTranslator->Update(info, out);
    for (AlsaAddress address : known) {
        bool present = false;
        for (const AlsaPortInfo& info : ports)
            present = present || info.address == address;
        if (!present)
            fTranslator->Remove(address, out);
    }
}

void AlsaMidiService::_ScanSubscriptions(AlsaAddress sender, AlsaNotifications& out)
{
    std::vector<AlsaAddress> destinations;
    {
        std::lock_guard<std::mutex> guard(fSeqLock);
        snd_seq_query_subscribe_t* query;
        snd_seq_query_subscribe_alloca(&query);
        snd_seq_addr_t root = seq_address(sender);
        snd_seq_query_subscribe_set_root(query, &root);
        snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_READ);
        snd_seq_query_subscribe_set_index(query, 0);
        while (snd_seq_query_port_subscribers(fSeq, query) >= 0) {
            destinations.push_back(alsa_address(*snd_seq_query_subscribe_get_addr(query)));
            snd_seq_query_subscribe_set_index(query, snd_seq_query_subscribe_get_index(query) + 1);
        }
    }
    std::lock_guard<std::mutex> guard(fLock);
    for (AlsaAddress destination : destinations)
        fTranslator->Subscription(sender, destination, true, out);
}

bool AlsaMidiService::_ReadPort(const snd_seq_client_info_t* client,
                                const snd_seq_port_info_t* port, AlsaPortInfo* info)
{
    info->address = alsa_address(*snd_seq_port_info_get_addr(port));
    info->name = snd_seq_port_info_get_name(port);
    info->capability = snd_seq_port_info_get_capability(port);
    info->type = snd_seq_port_info_get_type(port);
    info->clientName = snd_seq_client_info_get_name(const_cast<snd_seq_client_info_t*>(client));
    info->kernelClient = snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT;
    info->cardName.clear();
    int card = snd_seq_client_info_get_card(client);
    info->card = card;
    char* cardName = NULL;
    if (card >= 0 && snd_card_get_name(card, &cardName) >= 0 && cardName != NULL) {
        info->cardName = cardName;
        free(cardName);
    }
    return true;
}

bool AlsaMidiService::_ReadPort(AlsaAddress address, AlsaPortInfo* info)
{
    std::lock_guard<std::mutex> guard(fSeqLock);
    snd_seq_client_info_t* client;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_t* port;
    snd_seq_port_info_alloca(&port);
    if (snd_seq_get_any_client_info(fSeq, address.first, client) < 0 ||
        snd_seq_get_any_port_info(fSeq, address.first, address.second, port) < 0)
        return false;
    return _ReadPort(client, port, info);
}

void AlsaMidiService::_Tell(const AlsaNotifications& notifications)
{
    if (fListener != nullptr && !notifications.empty())
        AlsaNotification::Tell(notifications, fListener);
}

// #pragma mark - the thread

// The reader runs the hooks of real-time-safe consumers itself, so it asks for real-time
// scheduling, as JACK's clients do, within what RLIMIT_RTPRIO grants (a privileged process may
// have it without).
void AlsaMidiService::_RaisePriority()
{
    rlimit limit = {0, 0};
    getrlimit(RLIMIT_RTPRIO, &limit);
    sched_param parameters = {};
    parameters.sched_priority = kReaderPriority;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0 &&
        limit.rlim_cur < static_cast<rlim_t>(kReaderPriority))
        parameters.sched_priority = static_cast<int>(limit.rlim_cur);
    int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
    if (error != 0)
        fprintf(stderr,
                "MIDI: the ALSA sequencer's thread runs at normal priority (no real-time "
                "scheduling allowed, RLIMIT_RTPRIO is %ld)\n",
                static_cast<long>(limit.rlim_cur));
}

void AlsaMidiService::_Run()
{
    _RaisePriority();
    int count = snd_seq_poll_descriptors_count(fSeq, POLLIN);
    std::vector<pollfd> fds(count + 1);
    count = snd_seq_poll_descriptors(fSeq, fds.data(), count, POLLIN);
    fds[count] = {fWakePipe[0], POLLIN, 0};
    for (;;) {
        // At least once a second, so that losses are reported.
        int ready = poll(fds.data(), count + 1, 1000);
        if (ready < 0 && errno != EINTR) {
            fprintf(stderr, "MIDI: the ALSA sequencer's thread ends: %s\n", strerror(errno));
            fListener->ServiceLost();
            return;
        }
        if (fds[count].revents != 0)
            return;
        if (_ClientDropped(fds.data(), count)) {
            // The roster stops this service and opens the sequencer again when it can.
            fListener->ServiceLost();
            return;
        }
        _ReadEvents();
        _Report();
    }
}

// Whether the sequencer has gone from under the client (its device was removed, the client
// dropped): its descriptors then report an error or a hang-up instead of events.
bool AlsaMidiService::_ClientDropped(const pollfd* fds, int count) const
{
    for (int i = 0; i < count; i++) {
        if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL))
            return true;
    }
    return false;
}

void AlsaMidiService::_ReadEvents()
{
    for (;;) {
        snd_seq_event_t* event = NULL;
        int result = snd_seq_event_input(fSeq, &event);
        if (result == -ENOSPC) {
            // The sequencer had to drop events for this client: count and go on.
            fInputLost++;
            continue;
        }
        if (result < 0)
            return; // -EAGAIN: nothing more now
        if (event == NULL)
            continue;
        if (event->dest.port == fAnnouncePort)
            _Announced(*event);
        else
            _Received(*event);
    }
}

void AlsaMidiService::_Announced(const snd_seq_event_t& event)
{
    if (event.source.client != SND_SEQ_CLIENT_SYSTEM)
        return; // announcements come from the system client only
    AlsaNotifications out;
    const snd_seq_addr_t& address = event.data.addr;
    switch (event.type) {
    case SND_SEQ_EVENT_CLIENT_START:
    case SND_SEQ_EVENT_CLIENT_CHANGE:
        if (address.client != fClient)
            _ScanClient(address.client, out);
        break;
    case SND_SEQ_EVENT_CLIENT_EXIT: {
        std::lock_guard<std::mutex> guard(fLock);
        fTranslator->RemoveClient(address.client, out);
        break;
    }
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_CHANGE: {
        if (address.client == fClient)
            break;
        AlsaPortInfo info;
        bool exists = _ReadPort(alsa_address(address), &info);
        std::lock_guard<std::mutex> guard(fLock);
        if (exists)
            fTranslator->Update(info, out);
        else
            fTranslator->Remove(alsa_address(address), out);
        break;
    }
    case SND_SEQ_EVENT_PORT_EXIT: {
        std::lock_guard<std::mutex> guard(fLock);
        fTranslator->Remove(alsa_address(address), out);
        for (auto& [port, local] : fConsumerPorts)
            local->input.Forget(address);
        break;
    }
    case SND_SEQ_EVENT_PORT_SUBSCRIBED:
    case SND_SEQ_EVENT_PORT_UNSUBSCRIBED: {
        std::lock_guard<std::mutex> guard(fLock);
        fTranslator->Subscription(alsa_address(event.data.connect.sender),
                                  alsa_address(event.data.connect.dest),
                                  event.type == SND_SEQ_EVENT_PORT_SUBSCRIBED, out);
        break;
    }
    default:
        break;
    }
    _Tell(out);
}

void AlsaMidiService::_Received(const snd_seq_event_t& event)
{
    // Under the lock, so that the consumer cannot go while its ring is written.
    std::lock_guard<std::mutex> guard(fLock);
    auto it = fConsumerPorts.find(event.dest.port);
    if (it == fConsumerPorts.end())
        return;
    LocalPort* local = it->second;
    MidiConsumerCore* core =
        MidiRosterState::CoreOf(static_cast<BMidiLocalConsumer*>(local->endpoint));
    bigtime_t now = system_time();
    bool written = false;
    if (core->RealTimeSafe() && core->Incoming().Empty()) {
        // Its hooks run here and now: no hand-over to the consumer's thread.
        MidiDirectScope scope(false);
        local->input.Take(event, [&](const uint8* message, size_t length) {
            core->DeliverDirect(now, const_cast<uint8*>(message), length);
        });
    } else {
        local->input.Take(event, [&](const uint8* message, size_t length) {
            core->Incoming().Write(now, message, length);
            written = true;
        });
    }
    if (written)
        core->Wake();
    fOversized += local->input.TakeOversized();
}

void AlsaMidiService::_Report()
{
    if (fInputLost == 0 && fOversized == 0 && fOutputDropped.load() == 0)
        return;
    bigtime_t now = system_time();
    if (now - fLastReport < kReportInterval)
        return;
    std::string line;
    append_count(line, fInputLost, "input overruns (incoming events lost)");
    append_count(line, fOutputDropped.exchange(0),
                 "outgoing events refused (no room in the sequencer or a receiver)");
    append_count(line, fOversized, "too long System Exclusive messages dropped");
    fprintf(stderr, "MIDI: ALSA sequencer: %s\n", line.c_str());
    fInputLost = 0;
    fOversized = 0;
    fLastReport = now;
}

// #pragma mark - local endpoints

status_t AlsaMidiService::Register(BMidiEndpoint* endpoint)
{
    if (endpoint == NULL || !endpoint->IsLocal())
        return B_BAD_VALUE;
    bool producer = endpoint->IsProducer();
    unsigned int capability = producer ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                       : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    int port;
    {
        std::lock_guard<std::mutex> guard(fSeqLock);
        if (fSeq == nullptr)
            return B_NO_INIT;
        port = snd_seq_create_simple_port(fSeq, endpoint->Name(), capability, kPortType);
    }
    if (port < 0) {
        fprintf(stderr, "MIDI: cannot make the ALSA port \"%s\": %s\n", endpoint->Name(),
                snd_strerror(port));
        return B_ERROR;
    }
    LocalPort* local = new LocalPort{endpoint, port, AlsaOutputStream(),
                                     AlsaInputAssembler(MidiParser::kDefaultSystemExclusiveLimit)};
    {
        std::lock_guard<std::mutex> guard(fLock);
        fTranslator->AddLocal(port, endpoint->ID(), producer);
        fLocalPorts[endpoint->ID()].reset(local);
        if (!producer)
            fConsumerPorts[port] = local;
    }
    if (producer) {
        MidiRosterState::CoreOf(static_cast<BMidiLocalProducer*>(endpoint))
            ->SetService(this, local);
    }
    return B_OK;
}

void AlsaMidiService::Unregister(BMidiEndpoint* endpoint)
{
    std::unique_ptr<LocalPort> local;
    {
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fLocalPorts.find(endpoint->ID());
        if (it == fLocalPorts.end())
            return;
        local = std::move(it->second);
        fLocalPorts.erase(it);
        fConsumerPorts.erase(local->port);
        fTranslator->RemoveLocal(endpoint->ID());
    }
    if (endpoint->IsProducer()) {
        MidiRosterState::CoreOf(static_cast<BMidiLocalProducer*>(endpoint))
            ->SetService(nullptr, nullptr);
    }
    std::lock_guard<std::mutex> guard(fSeqLock);
    if (fSeq != nullptr)
        snd_seq_delete_simple_port(fSeq, local->port);
}

void AlsaMidiService::Renamed(BMidiEndpoint* endpoint)
{
    int port;
    {
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fLocalPorts.find(endpoint->ID());
        if (it == fLocalPorts.end())
            return;
        port = it->second->port;
    }
    std::lock_guard<std::mutex> guard(fSeqLock);
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    if (fSeq == nullptr || snd_seq_get_port_info(fSeq, port, info) < 0)
        return;
    snd_seq_port_info_set_name(info, endpoint->Name());
    snd_seq_set_port_info(fSeq, port, info);
}

void AlsaMidiService::PropertiesChanged(BMidiEndpoint* endpoint, const BMessage& properties)
{
    // The sequencer has no place for them: they stay in the process.
}

// #pragma mark - connections

bool AlsaMidiService::Carries(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) const
{
    std::lock_guard<std::mutex> guard(fLock);
    AlsaAddress sender, destination;
    return fTranslator && fTranslator->ProducerAddress(producer->ID(), &sender) &&
           fTranslator->ConsumerAddress(consumer->ID(), &destination);
}

status_t AlsaMidiService::Connect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer)
{
    return _Subscribe(producer, consumer, true);
}

status_t AlsaMidiService::Disconnect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer)
{
    return _Subscribe(producer, consumer, false);
}

status_t AlsaMidiService::_Subscribe(const BMidiEndpoint* producer, const BMidiEndpoint* consumer,
                                     bool subscribe)
{
    AlsaAddress sender, destination;
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (!fTranslator || !fTranslator->ProducerAddress(producer->ID(), &sender) ||
            !fTranslator->ConsumerAddress(consumer->ID(), &destination))
            return B_ERROR;
    }
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_addr_t from = seq_address(sender);
    snd_seq_addr_t to = seq_address(destination);
    snd_seq_port_subscribe_set_sender(subscription, &from);
    snd_seq_port_subscribe_set_dest(subscription, &to);
    int result;
    {
        std::lock_guard<std::mutex> guard(fSeqLock);
        if (fSeq == nullptr)
            return B_NO_INIT;
        result = subscribe ? snd_seq_subscribe_port(fSeq, subscription)
                           : snd_seq_unsubscribe_port(fSeq, subscription);
    }
    // Already as asked (another program was quicker): that is what the caller wants.
    if (result == 0 || (subscribe && result == -EBUSY) || (!subscribe && result == -ENOENT))
        return B_OK;
    fprintf(stderr, "MIDI: cannot %s ALSA port %d:%d %s %d:%d: %s\n",
            subscribe ? "connect" : "disconnect", sender.first, sender.second,
            subscribe ? "to" : "from", destination.first, destination.second, snd_strerror(result));
    return B_ERROR;
}

// #pragma mark - sending

void AlsaMidiService::Send(void* cookie, const uint8* data, size_t length, bigtime_t time)
{
    LocalPort* local = static_cast<LocalPort*>(cookie);
    const std::vector<snd_seq_event_t>& events = local->output.Translate(data, length);
    bool later = fQueue >= 0 && time > system_time();
    for (size_t i = 0; i < events.size(); i++) {
        snd_seq_event_t event = events[i];
        snd_seq_ev_set_source(&event, local->port);
        snd_seq_ev_set_subs(&event);
        if (later)
            _Schedule(&event, time);
        else
            snd_seq_ev_set_direct(&event);
        if (_Output(&event))
            continue;
        if (!later) {
            fOutputDropped.fetch_add(1);
            continue;
        }
        // The rest of a message that lost a part is worth nothing.
        fOutputDropped.fetch_add(events.size() - i);
        return;
    }
}

void AlsaMidiService::_Schedule(snd_seq_event_t* event, bigtime_t time)
{
    bigtime_t offset = time - fQueueStart;
    snd_seq_real_time_t when;
    when.tv_sec = static_cast<unsigned int>(offset / 1000000);
    when.tv_nsec = static_cast<unsigned int>((offset % 1000000) * 1000);
    snd_seq_ev_schedule_real(event, fQueue, 0, &when);
}

// Never waits long. A direct event that fails has still reached every subscriber that could take
// it (the sequencer reports the first refusal), so sending it again would repeat it to them. A
// scheduled event is refused as a whole when this client's pool is full: it gets one short wait
// for room.
bool AlsaMidiService::_Output(snd_seq_event_t* event)
{
    bool scheduled = event->queue != SND_SEQ_QUEUE_DIRECT;
    for (int attempt = 0;; attempt++) {
        pollfd fds[4];
        int count = 0;
        {
            std::lock_guard<std::mutex> guard(fSeqLock);
            if (fSeq == nullptr)
                return false;
            int result = snd_seq_event_output_direct(fSeq, event);
            if (result >= 0)
                return true;
            if (!scheduled || (result != -EAGAIN && result != -ENOSPC) || attempt > 0)
                return false;
            count = snd_seq_poll_descriptors(fSeq, fds, 4, POLLOUT);
        }
        poll(fds, count, kRoomWaitMilliseconds);
    }
}

} // namespace BPrivate
