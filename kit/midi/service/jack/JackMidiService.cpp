#include "JackMidiService.h"

#include <jack/midiport.h>
#include <jack/uuid.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Message.h>
#include <MidiEndpoint.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <OS.h>

#include "../../MidiConsumerCore.h"
#include "../../MidiIconCodec.h"
#include "../../MidiProducerCore.h"
#include "../../MidiRosterState.h"

namespace BPrivate {

namespace {

void silent(const char*) {}

void report_error(const char* text)
{
    fprintf(stderr, "JACK: %s\n", text);
}

// The program's name, which names its JACK client.
const char* program_name()
{
    const char* name = program_invocation_short_name;
    return name != NULL && name[0] != '\0' ? name : "velvane";
}

jack_port_id_t port_index(jack_port_t* port)
{
    return static_cast<jack_port_id_t>(jack_uuid_to_index(jack_port_uuid(port)));
}

struct IconKey
{
    const char* field;
    type_code type;
    int32 size;
    int32 pngSize;
    const char* key;
};

// The two icon properties and the JACK metadata keys that publish them as PNG.
const IconKey kIconKeys[] = {
    {"be:large_icon", B_LARGE_ICON_TYPE, 32, 64, JACK_METADATA_ICON_LARGE},
    {"be:mini_icon", B_MINI_ICON_TYPE, 16, 16, JACK_METADATA_ICON_SMALL},
};

const char kPNGType[] = "image/png;base64";

// A metadata value of a port, or "" when it has none.
std::string port_property(jack_uuid_t uuid, const char* key)
{
    char* value = NULL;
    char* type = NULL;
    std::string result;
    std::lock_guard<std::mutex> metadata(JackMidiService::MetadataLock());
    if (jack_get_property(uuid, key, &value, &type) == 0 && value != NULL)
        result = value;
    jack_free(value);
    jack_free(type);
    return result;
}

// A physical port's first alias, which names the device as the system knows it (the
// backend's "system:midi_capture_1" says little), or "" when it has none.
std::string device_alias(jack_port_t* port)
{
    if ((jack_port_flags(port) & JackPortIsPhysical) == 0)
        return "";
    std::vector<char> first(jack_port_name_size()), second(jack_port_name_size());
    char* aliases[2] = {first.data(), second.data()};
    if (jack_port_get_aliases(port, aliases) < 1)
        return "";
    return aliases[0];
}

// "client:port" -> the part after the first colon ("" stays "").
std::string after_client(const std::string& name)
{
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string client_of(const char* portName)
{
    const char* colon = strchr(portName, ':');
    return colon == NULL ? std::string(portName) : std::string(portName, colon - portName);
}

} // namespace

std::mutex& JackMidiService::MetadataLock()
{
    // Never destroyed: JACK's threads may still run while the program exits.
    static std::mutex* sLock = new std::mutex;
    return *sLock;
}

JackMidiService::JackMidiService() {}

JackMidiService::~JackMidiService()
{
    Stop();
}

const char* JackMidiService::ClientName() const
{
    return fClient != nullptr ? jack_get_client_name(fClient) : "";
}

status_t JackMidiService::Start(MidiServiceListener* listener)
{
    fListener = listener;
    jack_set_info_function(silent);
    // A failure to reach a server is an expected answer here, not an error to print.
    jack_set_error_function(silent);
    jack_status_t status;
    fClient = jack_client_open(program_name(), JackNoStartServer, &status);
    jack_set_error_function(report_error);
    if (fClient == nullptr)
        return B_ERROR;
    fClockOffset = system_time() - static_cast<bigtime_t>(jack_get_time());
    fSampleRate = jack_get_sample_rate(fClient);

    jack_set_process_callback(fClient, _Process, this);
    jack_set_port_registration_callback(fClient, _PortRegistration, this);
    jack_set_port_rename_callback(fClient, _PortRename, this);
    jack_set_port_connect_callback(fClient, _PortConnect, this);
    jack_set_property_change_callback(fClient, _PropertyChange, this);
    jack_on_shutdown(fClient, _Shutdown, this);
    if (jack_activate(fClient) != 0) {
        jack_client_close(fClient);
        fClient = nullptr;
        return B_ERROR;
    }
    fActive.store(true);

    // What exists already; the worker dedupes what the callbacks report meanwhile.
    std::lock_guard<std::mutex> work(fWorkLock);
    fWorker = std::thread(&JackMidiService::_WorkerLoop, this);
    const char** names = jack_get_ports(fClient, NULL, JACK_DEFAULT_MIDI_TYPE, 0);
    for (int i = 0; names != NULL && names[i] != NULL; i++) {
        jack_port_t* port = jack_port_by_name(fClient, names[i]);
        if (port != nullptr && !jack_port_is_mine(fClient, port))
            _AddRemote(port);
    }
    for (int i = 0; names != NULL && names[i] != NULL; i++) {
        jack_port_t* port = jack_port_by_name(fClient, names[i]);
        if (port == nullptr || !(jack_port_flags(port) & JackPortIsOutput))
            continue;
        const char** peers = jack_port_get_all_connections(fClient, port);
        for (int j = 0; peers != NULL && peers[j] != NULL; j++) {
            jack_port_t* peer = jack_port_by_name(fClient, peers[j]);
            if (peer != nullptr)
                _ReconcileConnection(port_index(port), port_index(peer));
        }
        jack_free(peers);
    }
    jack_free(names);
    return B_OK;
}

void JackMidiService::Stop()
{
    if (fWorker.joinable()) {
        {
            std::lock_guard<std::mutex> guard(fQueueLock);
            fQuit = true;
            fQueueChanged.notify_all();
        }
        fWorker.join();
    }
    if (fClient != nullptr) {
        fActive.store(false);
        jack_deactivate(fClient);
        jack_client_close(fClient);
        fClient = nullptr;
    }
    std::lock_guard<std::mutex> guard(fLock);
    for (auto& [id, port] : fLocalPorts) {
        if (port->slot >= 0)
            fSlots[port->slot].store(nullptr);
    }
}

// #pragma mark - real-time

int JackMidiService::_Process(jack_nframes_t frames, void* data)
{
    JackMidiService* self = static_cast<JackMidiService*>(data);
    self->fInProcess.store(true);
    const Cycle& cycle = self->_NoteCycle(frames);
    for (int i = 0; i < kMaxPorts; i++) {
        LocalPort* port = self->fSlots[i].load();
        if (port == nullptr)
            continue;
        if (port->isOutput)
            self->_Output(port, cycle);
        else
            self->_Input(port, cycle);
    }
    self->fCycles.fetch_add(1);
    self->fInProcess.store(false);
    return 0;
}

const JackMidiService::Cycle& JackMidiService::_NoteCycle(jack_nframes_t frames)
{
    Cycle& cycle = fHistory[fHistoryCount++ % kHistory];
    jack_time_t start, end;
    float period;
    if (jack_get_cycle_times(fClient, &cycle.frame, &start, &end, &period) != 0 || end <= start) {
        cycle.frame = jack_last_frame_time(fClient);
        start = jack_frames_to_time(fClient, cycle.frame);
        end = start + frames * 1000000ull / fSampleRate;
    }
    cycle.start = static_cast<bigtime_t>(start) + fClockOffset;
    cycle.end = static_cast<bigtime_t>(end) + fClockOffset;
    cycle.frames = frames;
    return cycle;
}

bigtime_t JackMidiService::_TimeOf(const Cycle& cycle, jack_nframes_t offset)
{
    bigtime_t length = cycle.end - cycle.start;
    return cycle.start + (offset * length + cycle.frames / 2) / cycle.frames;
}

int64 JackMidiService::_OffsetOf(bigtime_t time, const Cycle& current) const
{
    // A stamp that an incoming event got in one of the last cycles maps back to its very
    // frame, whatever the clock's estimates did since; others follow the current estimate.
    for (uint32 i = 0; i < kHistory && i < fHistoryCount; i++) {
        const Cycle& cycle = fHistory[(fHistoryCount - 1 - i) % kHistory];
        if (time < cycle.start || time >= cycle.end)
            continue;
        bigtime_t length = cycle.end - cycle.start;
        int64 offset = ((time - cycle.start) * cycle.frames + length / 2) / length;
        return static_cast<int32>(cycle.frame - current.frame) + offset;
    }
    bigtime_t length = current.end - current.start;
    bigtime_t delta = time - current.start;
    return delta >= 0 ? delta * current.frames / length
                      : -((-delta * current.frames + length - 1) / length);
}

void JackMidiService::_Output(LocalPort* port, const Cycle& cycle)
{
    void* buffer = jack_port_get_buffer(port->port, cycle.frames);
    jack_midi_clear_buffer(buffer);
    jack_nframes_t last = 0;
    MidiRing::Header header;
    while (port->ring->Peek(&header)) {
        if (jack_midi_get_event_count(buffer) == 0 &&
            header.length > jack_midi_max_event_size(buffer)) {
            // Larger than an empty port buffer: it can never be sent.
            port->ring->Read(&header, nullptr, 0);
            port->ring->CountDropped();
            continue;
        }
        // One period after the stamp's own frame: events sprayed on their way through a
        // consumer's hooks keep their spacing, at a constant delay. Stamps long past land at
        // the start of the cycle.
        int64 frame = _OffsetOf(header.time, cycle) + cycle.frames;
        if (frame >= static_cast<int64>(cycle.frames))
            break;
        jack_nframes_t offset = frame < static_cast<int64>(last) ? last : frame;
        // A full buffer: the rest waits for the next cycle. (Asked first, because a refused
        // reservation makes libjack print from this real-time thread.)
        if (jack_midi_max_event_size(buffer) < header.length)
            break;
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, offset, header.length);
        if (data == nullptr)
            break;
        port->ring->Read(&header, data, header.length);
        last = offset;
    }
}

void JackMidiService::_Input(LocalPort* port, const Cycle& cycle)
{
    void* buffer = jack_port_get_buffer(port->port, cycle.frames);
    uint32 count = jack_midi_get_event_count(buffer);
    if (count == 0)
        return;
    MidiRing& ring = port->consumer->Incoming();
    for (uint32 i = 0; i < count; i++) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) == 0)
            ring.Write(_TimeOf(cycle, event.time), event.buffer, event.size);
    }
    port->consumer->Wake();
}

// #pragma mark - notification thread

void JackMidiService::_Post(Event&& event)
{
    std::lock_guard<std::mutex> guard(fQueueLock);
    fQueue.push_back(std::move(event));
    fQueueChanged.notify_one();
}

void JackMidiService::_PortRegistration(jack_port_id_t port, int registered, void* data)
{
    Event event;
    event.kind = registered ? Event::kRegistered : Event::kUnregistered;
    event.port = port;
    static_cast<JackMidiService*>(data)->_Post(std::move(event));
}

void JackMidiService::_PortRename(jack_port_id_t port, const char* oldName, const char* newName,
                                  void* data)
{
    Event event;
    event.kind = Event::kRenamed;
    event.port = port;
    event.name = newName != NULL ? newName : "";
    static_cast<JackMidiService*>(data)->_Post(std::move(event));
}

void JackMidiService::_PortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* data)
{
    Event event;
    event.kind = Event::kConnection;
    event.port = a;
    event.other = b;
    event.on = connected != 0;
    static_cast<JackMidiService*>(data)->_Post(std::move(event));
}

void JackMidiService::_PropertyChange(jack_uuid_t subject, const char* key,
                                      jack_property_change_t change, void* data)
{
    Event event;
    event.kind = Event::kProperty;
    event.subject = subject;
    event.key = key != NULL ? key : "";
    static_cast<JackMidiService*>(data)->_Post(std::move(event));
}

void JackMidiService::_Shutdown(void* data)
{
    JackMidiService* self = static_cast<JackMidiService*>(data);
    self->fActive.store(false);
    Event event;
    event.kind = Event::kShutdown;
    self->_Post(std::move(event));
}

// #pragma mark - worker thread

void JackMidiService::_WorkerLoop()
{
    std::unique_lock<std::mutex> lock(fQueueLock);
    while (!fQuit) {
        if (fQueue.empty()) {
            // Wake once a second to report events that full rings had to drop.
            fQueueChanged.wait_for(lock, std::chrono::seconds(1));
            lock.unlock();
            _ReportDropped();
            _RefreshLatencies();
            lock.lock();
            continue;
        }
        Event event = std::move(fQueue.front());
        fQueue.pop_front();
        lock.unlock();
        {
            std::lock_guard<std::mutex> work(fWorkLock);
            if (fActive.load() || event.kind == Event::kShutdown)
                _Handle(event);
        }
        lock.lock();
    }
}

void JackMidiService::_Handle(const Event& event)
{
    switch (event.kind) {
    case Event::kRegistered: {
        jack_port_t* port = jack_port_by_id(fClient, event.port);
        if (port != nullptr && !jack_port_is_mine(fClient, port))
            _AddRemote(port);
        break;
    }
    case Event::kUnregistered:
        _RemoveRemote(event.port);
        break;
    case Event::kRenamed:
        _RenameRemote(event.port);
        break;
    case Event::kConnection:
        _ConnectionEvent(event.port, event.other, event.on);
        break;
    case Event::kProperty:
        _PropertyChanged(event.subject, event.key);
        break;
    case Event::kShutdown: {
        fprintf(stderr, "MIDI: the JACK server has gone; connections to other programs "
                        "are lost\n");
        std::vector<jack_port_id_t> ports;
        {
            std::lock_guard<std::mutex> guard(fLock);
            for (const auto& entry : fRemotePorts)
                ports.push_back(entry.first);
        }
        for (jack_port_id_t port : ports)
            _RemoveRemote(port);
        break;
    }
    }
}

// Other programs' ports go by the names their users know: the pretty name when the owner
// set one, else for a device the alias that names it, else the port's own short name.
std::string JackMidiService::_RemoteName(jack_port_t* port)
{
    std::string name = port_property(jack_port_uuid(port), JACK_METADATA_PRETTY_NAME);
    if (name.empty())
        name = after_client(device_alias(port));
    if (name.empty())
        name = jack_port_short_name(port);
    return name;
}

// The owner of a foreign port, in the fields the menus group by: the client that owns it,
// and for a physical port the device it belongs to.
void JackMidiService::_OwnerProperties(jack_port_t* port, BMessage* properties)
{
    std::string client = client_of(jack_port_name(port));
    bool physical = (jack_port_flags(port) & JackPortIsPhysical) != 0;
    properties->AddString("kit:client", client.c_str());
    properties->AddBool("kit:hardware", physical);
    if (physical) {
        std::string device = port_property(jack_port_uuid(port), JACK_METADATA_HARDWARE);
        if (device.empty()) {
            std::string alias = after_client(device_alias(port));
            device = alias.substr(0, alias.find('/'));
        }
        properties->AddString("kit:device", device.empty() ? client.c_str() : device.c_str());
    }
    std::string group = port_property(jack_port_uuid(port), JACK_METADATA_PORT_GROUP);
    if (!group.empty())
        properties->AddString("kit:port_group", group.c_str());
}

void JackMidiService::_AddRemote(jack_port_t* port)
{
    if (strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) != 0)
        return;
    RemotePort remote;
    jack_port_id_t index = port_index(port);
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fRemotePorts.count(index) != 0)
            return;
        remote.id = fListener->NewEndpointID();
        remote.fullName = jack_port_name(port);
        remote.isProducer = (jack_port_flags(port) & JackPortIsOutput) != 0;
        remote.uuid = jack_port_uuid(port);
        remote.name = _RemoteName(port);
        fRemotePorts[index] = remote;
        fRemoteIDs[remote.id] = index;
    }
    BMessage properties;
    _OwnerProperties(port, &properties);
    _RemoteProperties(remote.uuid, &properties);
    fListener->RemoteRegistered(remote.id, remote.isProducer, remote.name.c_str(), &properties);
    if (!remote.isProducer)
        _UpdateLatency(port, remote.id);
}

void JackMidiService::_RefreshLatencies()
{
    // JACK tells only clients with a latency callback of recomputed latencies (and such a
    // client must then compute its own ports' ones), so look once a second instead.
    bigtime_t now = system_time();
    if (now - fLastLatencyCheck < 1000000 || fClient == nullptr)
        return;
    fLastLatencyCheck = now;
    std::vector<std::pair<jack_port_id_t, int32>> consumers;
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (const auto& [index, remote] : fRemotePorts) {
            if (!remote.isProducer)
                consumers.push_back({index, remote.id});
        }
    }
    for (const auto& [index, id] : consumers) {
        jack_port_t* port = jack_port_by_id(fClient, index);
        if (port != nullptr)
            _UpdateLatency(port, id);
    }
}

void JackMidiService::_UpdateLatency(jack_port_t* port, int32 id)
{
    // How long the port takes to play what it gets: what a producer sends that much early.
    jack_latency_range_t range = {0, 0};
    jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    fListener->RemoteLatencyChanged(id, static_cast<bigtime_t>(range.max) * 1000000 / fSampleRate);
}

void JackMidiService::_RemoveRemote(jack_port_id_t portID)
{
    int32 id;
    {
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fRemotePorts.find(portID);
        if (it == fRemotePorts.end())
            return;
        id = it->second.id;
        fRemoteIDs.erase(id);
        fRemotePorts.erase(it);
    }
    fListener->RemoteUnregistered(id);
}

void JackMidiService::_RenameRemote(jack_port_id_t portID)
{
    jack_port_t* port = jack_port_by_id(fClient, portID);
    if (port == nullptr)
        return;
    int32 id;
    std::string name;
    {
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fRemotePorts.find(portID);
        if (it == fRemotePorts.end())
            return;
        it->second.fullName = jack_port_name(port);
        name = _RemoteName(port);
        if (name == it->second.name)
            return;
        it->second.name = name;
        id = it->second.id;
    }
    fListener->RemoteRenamed(id, name.c_str());
}

void JackMidiService::_PropertyChanged(jack_uuid_t subject, const std::string& key)
{
    // An empty key: all of the subject's metadata changed.
    bool name = key.empty() || key == JACK_METADATA_PRETTY_NAME;
    bool properties = key.empty() || key == JACK_METADATA_ICON_LARGE ||
                      key == JACK_METADATA_ICON_SMALL || key == JACK_METADATA_PORT_GROUP ||
                      key == JACK_METADATA_HARDWARE;
    if (!name && !properties)
        return;
    jack_port_id_t portID = static_cast<jack_port_id_t>(jack_uuid_to_index(subject));
    int32 id;
    {
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fRemotePorts.find(portID);
        if (it == fRemotePorts.end() || it->second.uuid != subject)
            return;
        id = it->second.id;
    }
    if (name)
        _RenameRemote(portID);
    jack_port_t* port = jack_port_by_id(fClient, portID);
    if (!properties || port == nullptr)
        return;
    BMessage changed;
    _OwnerProperties(port, &changed);
    _RemoteProperties(subject, &changed);
    fListener->RemotePropertiesChanged(id, changed);
}

int32 JackMidiService::_EndpointOf(jack_port_t* port)
{
    std::lock_guard<std::mutex> guard(fLock);
    if (jack_port_is_mine(fClient, port)) {
        for (const auto& [id, local] : fLocalPorts) {
            if (local->port == port)
                return id;
        }
        return -1;
    }
    auto it = fRemotePorts.find(port_index(port));
    return it == fRemotePorts.end() ? -1 : it->second.id;
}

bool JackMidiService::_Pair(jack_port_id_t a, jack_port_id_t b, jack_port_t** output,
                            jack_port_t** input, int32* producer, int32* consumer)
{
    jack_port_t* first = jack_port_by_id(fClient, a);
    jack_port_t* second = jack_port_by_id(fClient, b);
    if (first == nullptr || second == nullptr)
        return false;
    if (!(jack_port_flags(first) & JackPortIsOutput))
        std::swap(first, second);
    if (!(jack_port_flags(first) & JackPortIsOutput) ||
        !(jack_port_flags(second) & JackPortIsInput))
        return false;
    *output = first;
    *input = second;
    *producer = _EndpointOf(first);
    *consumer = _EndpointOf(second);
    return *producer >= 0 && *consumer >= 0;
}

void JackMidiService::_ReconcileConnection(jack_port_id_t a, jack_port_id_t b)
{
    // Only for what exists when the service starts: the graph has settled then. (Later, the
    // client's view of the graph may lag behind the callbacks, which tell what happened.)
    jack_port_t *output, *input;
    int32 producer, consumer;
    if (!_Pair(a, b, &output, &input, &producer, &consumer))
        return;
    bool connected = false;
    const char* name = jack_port_name(input);
    const char** peers = jack_port_get_all_connections(fClient, output);
    for (int i = 0; peers != NULL && peers[i] != NULL && name != NULL; i++)
        connected = connected || strcmp(peers[i], name) == 0;
    jack_free(peers);
    if (connected)
        fListener->ConnectionChanged(producer, consumer, true);
}

void JackMidiService::_ConnectionEvent(jack_port_id_t a, jack_port_id_t b, bool connected)
{
    jack_port_t *output, *input;
    int32 producer, consumer;
    if (!_Pair(a, b, &output, &input, &producer, &consumer))
        return;
    fListener->ConnectionChanged(producer, consumer, connected);
    // A connection changes the latencies downstream of it.
    if (!jack_port_is_mine(fClient, input))
        _UpdateLatency(input, consumer);
}

void JackMidiService::_ReportDropped()
{
    // At most one line a second; the count adds up in between.
    bigtime_t now = system_time();
    if (now - fLastDropReport < 1000000)
        return;
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (auto& [id, port] : fLocalPorts) {
            if (port->ring)
                fDropped += port->ring->TakeDropped();
        }
    }
    if (fDropped == 0)
        return;
    fprintf(stderr, "MIDI: %u outgoing events lost (a JACK port's queue was full)\n", fDropped);
    fDropped = 0;
    fLastDropReport = now;
}

// #pragma mark - local endpoints

std::string JackMidiService::_UniqueShortName(const char* name, const LocalPort* except)
{
    std::string base = name != NULL && name[0] != '\0' ? name : "MIDI";
    for (char& c : base) {
        if (c == ':')
            c = '-'; // the separator of client and port in full names
    }
    size_t limit = jack_port_name_size() - strlen(ClientName()) - 8;
    if (base.size() > limit)
        base.resize(limit);
    for (int n = 1;; n++) {
        std::string candidate = n == 1 ? base : base + " " + std::to_string(n);
        bool taken = false;
        for (const auto& [id, port] : fLocalPorts) {
            if (port.get() != except && port->shortName == candidate)
                taken = true;
        }
        if (!taken)
            return candidate;
    }
}

void JackMidiService::_PublishPrettyName(LocalPort* port, const char* name)
{
    std::lock_guard<std::mutex> metadata(MetadataLock());
    jack_uuid_t uuid = jack_port_uuid(port->port);
    // JACK takes no empty values: an unnamed endpoint has no pretty name.
    if (name == NULL || name[0] == '\0') {
        if (port->hasPrettyName)
            jack_remove_property(fClient, uuid, JACK_METADATA_PRETTY_NAME);
        port->hasPrettyName = false;
        return;
    }
    port->hasPrettyName =
        jack_set_property(fClient, uuid, JACK_METADATA_PRETTY_NAME, name, "text/plain") == 0;
}

status_t JackMidiService::Register(BMidiEndpoint* endpoint)
{
    if (fClient == nullptr || !fActive.load())
        return B_NO_INIT;
    std::unique_ptr<LocalPort> local(new LocalPort);
    local->isOutput = endpoint->IsProducer();
    local->id = endpoint->ID();
    std::lock_guard<std::mutex> guard(fLock);
    for (int i = 0; i < kMaxPorts && local->slot < 0; i++) {
        if (fSlots[i].load() == nullptr)
            local->slot = i;
    }
    if (local->slot < 0)
        return B_NO_MORE_PORTS;
    local->shortName = _UniqueShortName(endpoint->Name(), NULL);
    local->port = jack_port_register(fClient, local->shortName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                     local->isOutput ? JackPortIsOutput : JackPortIsInput, 0);
    if (local->port == nullptr)
        return B_ERROR;
    _PublishPrettyName(local.get(), endpoint->Name());
    BMessage properties;
    endpoint->GetProperties(&properties);
    _PublishIcons(local.get(), properties);
    if (local->isOutput) {
        local->ring.reset(new MidiRing(kRingSize));
        MidiRosterState::CoreOf(static_cast<BMidiLocalProducer*>(endpoint))
            ->SetService(this, local.get());
    } else {
        local->consumer = MidiRosterState::CoreOf(static_cast<BMidiLocalConsumer*>(endpoint));
    }
    fSlots[local->slot].store(local.get());
    fLocalPorts[local->id] = std::move(local);
    return B_OK;
}

void JackMidiService::_WaitForCycle()
{
    // The process callback may still hold a port it read before the slot was cleared.
    if (!fInProcess.load())
        return;
    uint64 cycle = fCycles.load();
    while (fActive.load() && fCycles.load() == cycle)
        snooze(200);
}

void JackMidiService::Unregister(BMidiEndpoint* endpoint)
{
    if (endpoint->IsProducer()) {
        MidiRosterState::CoreOf(static_cast<BMidiLocalProducer*>(endpoint))
            ->SetService(nullptr, nullptr);
    }
    std::unique_ptr<LocalPort> local;
    {
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fLocalPorts.find(endpoint->ID());
        if (it == fLocalPorts.end())
            return;
        local = std::move(it->second);
        fLocalPorts.erase(it);
        fSlots[local->slot].store(nullptr);
    }
    _WaitForCycle();
    if (fClient != nullptr) {
        {
            std::lock_guard<std::mutex> metadata(MetadataLock());
            jack_remove_properties(fClient, jack_port_uuid(local->port));
        }
        jack_port_unregister(fClient, local->port);
    }
}

void JackMidiService::Renamed(BMidiEndpoint* endpoint)
{
    std::lock_guard<std::mutex> guard(fLock);
    auto it = fLocalPorts.find(endpoint->ID());
    if (it == fLocalPorts.end() || fClient == nullptr)
        return;
    LocalPort* local = it->second.get();
    std::string shortName = _UniqueShortName(endpoint->Name(), local);
    if (shortName != local->shortName &&
        jack_port_rename(fClient, local->port, shortName.c_str()) == 0)
        local->shortName = shortName;
    _PublishPrettyName(local, endpoint->Name());
}

void JackMidiService::PropertiesChanged(BMidiEndpoint* endpoint, const BMessage& properties)
{
    std::lock_guard<std::mutex> guard(fLock);
    auto it = fLocalPorts.find(endpoint->ID());
    if (it != fLocalPorts.end() && fClient != nullptr)
        _PublishIcons(it->second.get(), properties);
}

void JackMidiService::_PublishIcons(LocalPort* port, const BMessage& properties)
{
    // JACK's metadata carries names and icons; the other properties stay in the process.
    MidiIconCodec codec = midi_icon_codec();
    if (codec.encode == nullptr)
        return;
    jack_uuid_t uuid = jack_port_uuid(port->port);
    for (const IconKey& icon : kIconKeys) {
        const void* data;
        ssize_t length;
        std::string png;
        if (properties.FindData(icon.field, icon.type, &data, &length) != B_OK ||
            length < icon.size * icon.size ||
            !codec.encode(static_cast<const uint8*>(data), icon.size, icon.pngSize, &png))
            continue;
        std::lock_guard<std::mutex> metadata(MetadataLock());
        jack_set_property(fClient, uuid, icon.key, encode_base64(png).c_str(), kPNGType);
    }
}

bool JackMidiService::_RemoteProperties(jack_uuid_t uuid, BMessage* properties)
{
    MidiIconCodec codec = midi_icon_codec();
    if (codec.decode == nullptr)
        return false;
    bool found = false;
    for (const IconKey& icon : kIconKeys) {
        char* value = NULL;
        char* type = NULL;
        std::string png;
        uint8 pixels[32 * 32];
        int result;
        {
            std::lock_guard<std::mutex> metadata(MetadataLock());
            result = jack_get_property(uuid, icon.key, &value, &type);
        }
        if (result == 0 && value != NULL && decode_base64(value, &png) &&
            codec.decode(png.data(), png.size(), icon.size, pixels)) {
            properties->AddData(icon.field, icon.type, pixels, icon.size * icon.size);
            found = true;
        }
        jack_free(value);
        jack_free(type);
    }
    return found;
}

std::string JackMidiService::_PortName(const BMidiEndpoint* endpoint) const
{
    if (endpoint->IsLocal()) {
        auto it = fLocalPorts.find(endpoint->ID());
        return it == fLocalPorts.end() ? "" : jack_port_name(it->second->port);
    }
    auto id = fRemoteIDs.find(endpoint->ID());
    if (id == fRemoteIDs.end())
        return "";
    auto it = fRemotePorts.find(id->second);
    return it == fRemotePorts.end() ? "" : it->second.fullName;
}

bool JackMidiService::Carries(const BMidiEndpoint* producer, const BMidiEndpoint* consumer) const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fClient != nullptr && !_PortName(producer).empty() && !_PortName(consumer).empty();
}

status_t JackMidiService::Connect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer)
{
    std::string source, destination;
    {
        std::lock_guard<std::mutex> guard(fLock);
        source = _PortName(producer);
        destination = _PortName(consumer);
    }
    if (fClient == nullptr || source.empty() || destination.empty())
        return B_ERROR;
    int result = jack_connect(fClient, source.c_str(), destination.c_str());
    return result == 0 || result == EEXIST ? B_OK : B_ERROR;
}

status_t JackMidiService::Disconnect(const BMidiEndpoint* producer, const BMidiEndpoint* consumer)
{
    std::string source, destination;
    {
        std::lock_guard<std::mutex> guard(fLock);
        source = _PortName(producer);
        destination = _PortName(consumer);
    }
    if (fClient == nullptr || source.empty() || destination.empty())
        return B_ERROR;
    return jack_disconnect(fClient, source.c_str(), destination.c_str()) == 0 ? B_OK : B_ERROR;
}

void JackMidiService::Send(void* cookie, const uint8* data, size_t length, bigtime_t time)
{
    static_cast<LocalPort*>(cookie)->ring->Write(time, data, length);
}

} // namespace BPrivate
