#include "JackMidiService.h"

#include <jack/midiport.h>
#include <jack/uuid.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <AppIdentity.h>
#include <Message.h>
#include <MidiEndpoint.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <OS.h>

#include "../../MidiClientName.h"
#include "../../MidiDirectScope.h"
#include "../../MidiProducerCore.h"
#include "../../MidiRosterState.h"
#include "JackMetadata.h"

#include "JackCalls.h"

namespace BPrivate {

namespace {

void silent(const char*) {}

// The errors libjack tells while a thread of the client is in them (see _Enter()).
std::atomic<int> sInError{0};

std::atomic<void (*)(JackMidiService*)> sInsideHook{nullptr};

void report_error(const char* text)
{
    sInError.fetch_add(1);
    JackProcessCycle::Error(text);
    sInError.fetch_sub(1);
}

jack_port_id_t port_index(jack_port_t* port)
{
    return static_cast<jack_port_id_t>(jack_uuid_to_index(jack_port_uuid(port)));
}

// What patchbays show for a local port: its owner may give a name for them alone
// ("kit:pretty_name", to tell apart ports that carry one name in the program), else the
// endpoint's own name.
const char* shown_name(const BMidiEndpoint* endpoint, const BMessage& properties)
{
    const char* name = NULL;
    if (properties.FindString("kit:pretty_name", &name) == B_OK && name[0] != '\0')
        return name;
    return endpoint->Name();
}

} // namespace

std::mutex& JackMidiService::MetadataLock()
{
    return JackMetadata::Lock();
}

JackMidiService::JackMidiService(bool throughPipeWire) : fThroughPipeWire(throughPipeWire) {}

bool JackMidiService::Available()
{
    return JackLibrary::Loadable(JackLibrary::kSystem);
}

bool JackMidiService::PipeWireAvailable()
{
    return JackLibrary::PipeWireAnswers() && JackLibrary::Loadable(JackLibrary::kPipeWire);
}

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
    // One client and one worker at a time: a second start would drop a running worker's
    // std::thread, which ends the process.
    if (fClient != nullptr || fWorker.joinable())
        return B_NOT_ALLOWED;
    fListener = listener;
    fGateClosed.store(false);
    if (!JackLibrary::Use(fThroughPipeWire ? JackLibrary::kPipeWire : JackLibrary::kSystem))
        return B_ERROR;
    jack_set_info_function(silent);
    // A failure to reach a server is an expected answer here, not an error to print.
    jack_set_error_function(silent);
    jack_status_t status;
    fClient = jack_client_open(BPrivate::midi_client_name(), JackNoStartServer, &status);
    jack_set_error_function(report_error);
    if (fClient == nullptr)
        return B_ERROR;
    fCycle.Start(fClient);
    fSampleRate = jack_get_sample_rate(fClient);

    jack_set_process_callback(fClient, JackProcessCycle::Process, &fCycle);
    fSettling.Start(fClient);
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
    const AppIdentity& identity = app_identity();
    JackMetadata::PublishClientIdentity(fClient, identity.name, identity.iconName);

    // What exists already; the worker dedupes what the callbacks report meanwhile.
    std::lock_guard<std::mutex> work(fWorkLock);
    {
        // A service stopped before may be started again.
        std::lock_guard<std::mutex> guard(fQueueLock);
        fQuit = false;
        // A registration told before this point is in the look at the graph below.
        fSeenAtStart = fPosted;
    }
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
    // A client whose server has gone can only fail to reach it while it closes: those
    // failures are no news.
    bool lost = fClient != nullptr && !fActive.load();
    if (lost)
        jack_set_error_function(silent);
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
        fGateClosed.store(true);
        if (fInside.load() > 0 || sInError.load() > 0) {
            fGateWaits.fetch_add(1);
            while (fInside.load() > 0 || sInError.load() > 0)
                snooze(100);
        }
        JackMetadata::RemoveClientIdentity(fClient);
        // Every server of the user shares one metadata database: a server that died cannot
        // take this client's port properties with it, so they go here.
        {
            std::lock_guard<std::mutex> guard(fLock);
            for (auto& [id, port] : fLocalPorts)
                JackMetadata::RemoveAll(fClient, port->port);
        }
        jack_deactivate(fClient);
        jack_client_close(fClient);
        fClient = nullptr;
    }
    if (lost)
        jack_set_error_function(report_error);
    std::lock_guard<std::mutex> guard(fLock);
    for (auto& [id, port] : fLocalPorts)
        fCycle.Detach(port.get());
}

// #pragma mark - notification thread

void JackMidiService::_Post(Event&& event)
{
    std::lock_guard<std::mutex> guard(fQueueLock);
    event.serial = fPosted++;
    fQueue.push_back(std::move(event));
    fQueueChanged.notify_one();
}

void JackMidiService::SetInsideHook(void (*hook)(JackMidiService* service))
{
    sInsideHook.store(hook);
}

bool JackMidiService::_Enter()
{
    fInside.fetch_add(1);
    if (fGateClosed.load()) {
        fInside.fetch_sub(1);
        return false;
    }
    if (void (*hook)(JackMidiService*) = sInsideHook.load())
        hook(this);
    return true;
}

void JackMidiService::_Leave()
{
    fInside.fetch_sub(1);
}

void JackMidiService::_PortRegistration(jack_port_id_t port, int registered, void* data)
{
    JackMidiService* self = static_cast<JackMidiService*>(data);
    if (!self->_Enter())
        return;
    self->fSettling.Changed();
    Event event;
    event.kind = registered ? Event::kRegistered : Event::kUnregistered;
    event.port = port;
    self->_Post(std::move(event));
    self->_Leave();
}

void JackMidiService::_PortRename(jack_port_id_t port, const char* oldName, const char* newName,
                                  void* data)
{
    JackMidiService* self = static_cast<JackMidiService*>(data);
    if (!self->_Enter())
        return;
    Event event;
    event.kind = Event::kRenamed;
    event.port = port;
    event.name = newName != NULL ? newName : "";
    self->_Post(std::move(event));
    self->_Leave();
}

void JackMidiService::_PortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* data)
{
    JackMidiService* self = static_cast<JackMidiService*>(data);
    if (!self->_Enter())
        return;
    self->fSettling.Changed();
    Event event;
    event.kind = Event::kConnection;
    event.port = a;
    event.other = b;
    event.on = connected != 0;
    self->_Post(std::move(event));
    self->_Leave();
}

void JackMidiService::_PropertyChange(jack_uuid_t subject, const char* key,
                                      jack_property_change_t change, void* data)
{
    JackMidiService* self = static_cast<JackMidiService*>(data);
    if (!self->_Enter())
        return;
    Event event;
    event.kind = Event::kProperty;
    event.subject = subject;
    event.key = key != NULL ? key : "";
    self->_Post(std::move(event));
    self->_Leave();
}

void JackMidiService::_Shutdown(void* data)
{
    JackMidiService* self = static_cast<JackMidiService*>(data);
    self->fActive.store(false);
    if (!self->_Enter())
        return;
    Event event;
    event.kind = Event::kShutdown;
    self->_Post(std::move(event));
    self->_Leave();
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
            _AddRemote(port, event.serial >= fSeenAtStart);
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
    case Event::kShutdown:
        // The roster takes this service away, with its ports, and looks for a server again.
        fListener->ServiceLost();
        break;
    }
}

void JackMidiService::_AddRemote(jack_port_t* port, bool fresh)
{
    if (strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) != 0)
        return;
    RemotePort remote;
    jack_port_id_t index = port_index(port);
    bool known;
    {
        std::lock_guard<std::mutex> guard(fLock);
        known = fRemotePorts.count(index) != 0;
    }
    if (known && !fresh)
        return; // what Start() found already
    // A registration is the truth, also for a port this service believes it has: jackd2's
    // net driver, when its master restarts, takes its capture ports away without saying so
    // (and their connections with them) and registers them again. The old one is gone, the
    // port is new, and its connections are what the server says they are now.
    if (known)
        _RemoveRemote(index);
    {
        std::lock_guard<std::mutex> guard(fLock);
        remote.id = fListener->NewEndpointID();
        remote.fullName = jack_port_name(port);
        remote.isProducer = (jack_port_flags(port) & JackPortIsOutput) != 0;
        remote.uuid = jack_port_uuid(port);
        remote.name = JackMetadata::RemoteName(port);
        fRemotePorts[index] = remote;
        fRemoteIDs[remote.id] = index;
    }
    BMessage properties;
    JackMetadata::OwnerProperties(port, &properties);
    JackMetadata::RemoteProperties(remote.uuid, &properties);
    fListener->RemoteRegistered(remote.id, remote.isProducer, remote.name.c_str(), &properties);
    if (!remote.isProducer)
        _UpdateLatency(port, remote.id);
    if (known) {
        const char** peers = jack_port_get_all_connections(fClient, port);
        for (int i = 0; peers != NULL && peers[i] != NULL; i++) {
            if (jack_port_t* peer = jack_port_by_name(fClient, peers[i]))
                _ReconcileConnection(index, port_index(peer));
        }
        jack_free(peers);
    }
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
        name = JackMetadata::RemoteName(port);
        if (name == it->second.name)
            return;
        it->second.name = name;
        id = it->second.id;
    }
    fListener->RemoteRenamed(id, name.c_str());
}

void JackMidiService::_PropertyChanged(jack_uuid_t subject, const std::string& key)
{
    bool name = JackMetadata::ChangesName(key);
    bool properties = JackMetadata::ChangesProperties(key);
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
    JackMetadata::OwnerProperties(port, &changed);
    JackMetadata::RemoteProperties(subject, &changed);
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
    // Only for what exists when the service starts, and for a port registered again without
    // having gone: the graph has settled then, or nobody told of its changes. (Otherwise the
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
    char first[256];
    if (uint32 errors = JackProcessCycle::TakeErrors(first, sizeof(first))) {
        fprintf(stderr, "JACK: %s (%u such messages from the real-time thread)\n",
                first[0] != '\0' ? first : "errors", errors);
        fLastDropReport = now;
    }
    if (uint32 missed = fCycle.TakeMissedCycles()) {
        fprintf(stderr,
                "MIDI: the JACK server ran %u cycles without this program (it woke it too late); "
                "what reached its ports then is lost\n",
                missed);
        fLastDropReport = now;
    }
    if (fDropped == 0)
        return;
    fprintf(stderr, "MIDI: %u outgoing events lost (a JACK port's queue was full)\n", fDropped);
    fDropped = 0;
    fLastDropReport = now;
}

// #pragma mark - local endpoints

std::string JackMidiService::_UniqueShortName(const char* name, const JackLocalPort* except)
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

// Called with fLock held, before the port is in fLocalPorts.
void JackMidiService::_JoinPortGroup(JackLocalPort* local, const char* name)
{
    int32 partner = -1;
    std::string group = fPortGroups.Join(local->id, local->isOutput, name, &partner);
    auto other = fLocalPorts.find(partner);
    if (group.empty() || other == fLocalPorts.end())
        return;
    JackMetadata::PublishPortGroup(fClient, local->port, group);
    JackMetadata::PublishPortGroup(fClient, other->second->port, group);
}

status_t JackMidiService::Register(BMidiEndpoint* endpoint)
{
    if (fClient == nullptr || !fActive.load())
        return B_NO_INIT;
    std::unique_ptr<JackLocalPort> local(new JackLocalPort);
    local->isOutput = endpoint->IsProducer();
    local->id = endpoint->ID();
    std::lock_guard<std::mutex> guard(fLock);
    local->slot = fCycle.FreeSlot();
    local->shortName = _UniqueShortName(endpoint->Name(), NULL);
    if (local->slot >= 0) {
        local->port = jack_port_register(fClient, local->shortName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                         local->isOutput ? JackPortIsOutput : JackPortIsInput, 0);
    }
    if (local->port == nullptr) {
        // The server has a limit of its own (ports per client, ports in all).
        fprintf(stderr, "MIDI: cannot make the JACK port \"%s\"\n", local->shortName.c_str());
        return local->slot < 0 ? B_NO_MEMORY : B_ERROR;
    }
    BMessage properties;
    endpoint->GetProperties(&properties);
    local->hasPrettyName = JackMetadata::PublishPrettyName(fClient, local->port,
                                                           shown_name(endpoint, properties), false);
    JackMetadata::PublishIcons(fClient, local->port, properties);
    _JoinPortGroup(local.get(), endpoint->Name());
    if (local->isOutput) {
        local->ring.reset(new MidiRing(kRingSize));
        local->cycleRing.reset(new MidiRing(kRingSize));
        MidiRosterState::CoreOf(static_cast<BMidiLocalProducer*>(endpoint))
            ->SetService(this, local.get());
    } else {
        local->consumer = MidiRosterState::CoreOf(static_cast<BMidiLocalConsumer*>(endpoint));
    }
    fCycle.Attach(local.get());
    fLocalPorts[local->id] = std::move(local);
    return B_OK;
}

void JackMidiService::Unregister(BMidiEndpoint* endpoint)
{
    if (endpoint->IsProducer()) {
        MidiRosterState::CoreOf(static_cast<BMidiLocalProducer*>(endpoint))
            ->SetService(nullptr, nullptr);
    }
    std::unique_ptr<JackLocalPort> local;
    {
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fLocalPorts.find(endpoint->ID());
        if (it == fLocalPorts.end())
            return;
        local = std::move(it->second);
        fLocalPorts.erase(it);
        fPortGroups.Leave(local->id);
        fCycle.Detach(local.get());
    }
    // The process callback may still hold the port it read before the slot was cleared.
    fCycle.WaitForCycle(fActive);
    if (fClient != nullptr) {
        JackMetadata::RemoveAll(fClient, local->port);
        if (fActive.load())
            fSettling.Settle();
        jack_port_unregister(fClient, local->port);
        fSettling.Changed();
    }
}

void JackMidiService::Renamed(BMidiEndpoint* endpoint)
{
    std::lock_guard<std::mutex> guard(fLock);
    auto it = fLocalPorts.find(endpoint->ID());
    if (it == fLocalPorts.end() || fClient == nullptr)
        return;
    JackLocalPort* local = it->second.get();
    std::string shortName = _UniqueShortName(endpoint->Name(), local);
    if (shortName != local->shortName &&
        jack_port_rename(fClient, local->port, shortName.c_str()) == 0)
        local->shortName = shortName;
    BMessage properties;
    endpoint->GetProperties(&properties);
    local->hasPrettyName = JackMetadata::PublishPrettyName(
        fClient, local->port, shown_name(endpoint, properties), local->hasPrettyName);
}

void JackMidiService::PropertiesChanged(BMidiEndpoint* endpoint, const BMessage& properties)
{
    std::lock_guard<std::mutex> guard(fLock);
    auto it = fLocalPorts.find(endpoint->ID());
    if (it == fLocalPorts.end() || fClient == nullptr)
        return;
    JackLocalPort* local = it->second.get();
    JackMetadata::PublishIcons(fClient, local->port, properties);
    local->hasPrettyName = JackMetadata::PublishPrettyName(
        fClient, local->port, shown_name(endpoint, properties), local->hasPrettyName);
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
    JackLocalPort* port = static_cast<JackLocalPort*>(cookie);
    // From a hook inside the cycle: out in the same cycle.
    if (MidiDirectScope::InCycle())
        fCycle.SendInCycle(port, data, length, time);
    else
        port->ring->Write(time, data, length);
}

} // namespace BPrivate
