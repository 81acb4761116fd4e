#include "MidiRosterState.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MidiConsumerCore.h"
#include "MidiProducerCore.h"

namespace BPrivate {

namespace {

std::atomic<int32> sNextEndpointID{1};

const char* type_of(const BMidiEndpoint* endpoint)
{
    return endpoint->IsProducer() ? "producer" : "consumer";
}

} // namespace

MidiRosterState& MidiRosterState::Default()
{
    // Never destroyed: consumer threads and services may still call in during exit.
    static MidiRosterState* sState = new MidiRosterState;
    return *sState;
}

MidiRosterState::MidiRosterState() : fRoster(new BMidiRoster), fKeeper(*this)
{
    fHasRoster = fKeeper.Begin();
    // The keeper's thread must not outlive the libraries it calls into.
    atexit([] { Default().fKeeper.End(); });
}

MidiRosterState::~MidiRosterState()
{
    fKeeper.End();
    {
        std::lock_guard<std::mutex> guard(fNotifyLock);
        fNotifierQuit = true;
        fNotifyCondition.notify_all();
    }
    if (fNotifier.joinable())
        fNotifier.join();
    delete fRoster;
}

void MidiRosterState::Shutdown()
{
    fKeeper.End();
    std::shared_lock<std::shared_mutex> service(fServiceLock);
    if (fService)
        fService->Stop();
}

void MidiRosterState::ServiceLost()
{
    fKeeper.Lost();
}

// Local (or remote) endpoints that exist now, each with a reference for the caller.
std::vector<BMidiEndpoint*> MidiRosterState::_HeldEndpoints(bool local)
{
    std::vector<BMidiEndpoint*> endpoints;
    std::lock_guard<std::mutex> guard(fLock);
    for (const auto& [id, endpoint] : fEndpoints) {
        if (endpoint->IsLocal() == local && TryAcquire(endpoint))
            endpoints.push_back(endpoint);
    }
    return endpoints;
}

void MidiRosterState::InstallService(std::unique_ptr<MidiService> service)
{
    {
        std::unique_lock<std::shared_mutex> exclusive(fServiceLock);
        fService = std::move(service);
    }
    // Under the names, properties and icons they had: no object of the program changes.
    for (BMidiEndpoint* endpoint : _HeldEndpoints(true)) {
        if (endpoint->fRegistered.load()) {
            std::shared_lock<std::shared_mutex> shared(fServiceLock);
            _EnsurePort(endpoint);
        }
        endpoint->Release();
    }
}

void MidiRosterState::RemoveService()
{
    std::unique_ptr<MidiService> service;
    {
        // Waits for the calls into the service that are under way.
        std::unique_lock<std::shared_mutex> exclusive(fServiceLock);
        service = std::move(fService);
    }
    if (!service)
        return;
    // Its threads end here, so nothing it reports can come after what follows.
    service->Stop();
    _ForgetRemotes();
}

void MidiRosterState::_ForgetRemotes()
{
    std::vector<BMidiEndpoint*> remotes = _HeldEndpoints(false);
    for (BMidiEndpoint* remote : remotes) {
        int32 id = remote->ID();
        remote->Release();
        RemoteUnregistered(id);
    }
    std::vector<Hook> hooks;
    std::vector<BMidiEndpoint*> locals = _HeldEndpoints(true);
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (BMidiEndpoint* local : locals) {
            _DropConnections(local, true, hooks);
            local->fHasPort.store(false);
            // The service is deleted next: no spray may reach it.
            if (local->IsProducer())
                CoreOf(static_cast<BMidiLocalProducer*>(local))->SetService(nullptr, nullptr);
        }
        fEchoes.clear();
    }
    _RunHooks(hooks);
    for (BMidiEndpoint* local : locals)
        local->Release();
}

int32 MidiRosterState::NewEndpointID()
{
    return sNextEndpointID.fetch_add(1);
}

bool MidiRosterState::TryAcquire(BMidiEndpoint* endpoint)
{
    int32 count = endpoint->fRefCount.load();
    while (count > 0) {
        if (endpoint->fRefCount.compare_exchange_weak(count, count + 1))
            return true;
    }
    return false;
}

BMidiEndpoint* MidiRosterState::_Lookup(int32 id) const
{
    auto it = fEndpoints.find(id);
    return it == fEndpoints.end() ? NULL : it->second;
}

bool MidiRosterState::_Visible(const BMidiEndpoint* endpoint) const
{
    return endpoint->fRegistered.load() && endpoint->fValid.load();
}

// #pragma mark - local endpoints

void MidiRosterState::AddLocal(BMidiEndpoint* endpoint)
{
    std::lock_guard<std::mutex> guard(fLock);
    fEndpoints[endpoint->ID()] = endpoint;
}

void MidiRosterState::Retire(BMidiEndpoint* endpoint)
{
    std::vector<Hook> hooks;
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (_Lookup(endpoint->ID()) != endpoint)
            return; // a remote endpoint that its service already took away
        _DropConnections(endpoint, false, hooks);
        if (endpoint->fRegistered.exchange(false))
            _NotifyEndpoint(B_MIDI_UNREGISTERED, endpoint);
        fEndpoints.erase(endpoint->ID());
    }
    {
        std::shared_lock<std::shared_mutex> service(fServiceLock);
        if (endpoint->fHasPort.exchange(false) && fService)
            fService->Unregister(endpoint);
    }
    _RunHooks(hooks);
}

status_t MidiRosterState::Register(BMidiEndpoint* endpoint)
{
    if (endpoint == NULL || !endpoint->IsLocal())
        return B_BAD_VALUE;
    if (!fHasRoster)
        return B_NO_INIT;
    if (endpoint->fRegistered.load())
        return B_OK;
    std::shared_lock<std::shared_mutex> service(fServiceLock);
    // Without a service the endpoint is registered with the roster alone; its port comes
    // with the service.
    if (fService) {
        status_t status = _EnsurePort(endpoint);
        if (status != B_OK)
            return status;
    }
    std::lock_guard<std::mutex> guard(fLock);
    endpoint->fRegistered.store(true);
    _NotifyEndpoint(B_MIDI_REGISTERED, endpoint);
    _AnnounceConnections(endpoint, B_MIDI_CONNECTED);
    return B_OK;
}

// With the service lock held.
status_t MidiRosterState::_EnsurePort(BMidiEndpoint* endpoint)
{
    std::lock_guard<std::mutex> guard(fPortLock);
    if (endpoint->fHasPort.load())
        return B_OK;
    if (!fService)
        return B_NO_INIT;
    status_t status = fService->Register(endpoint);
    if (status == B_OK)
        endpoint->fHasPort.store(true);
    return status;
}

status_t MidiRosterState::Unregister(BMidiEndpoint* endpoint)
{
    if (endpoint == NULL || !endpoint->IsLocal())
        return B_BAD_VALUE;
    std::vector<Hook> hooks;
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (!endpoint->fRegistered.load())
            return B_ERROR;
        // The service's connections end with its port; the in-process ones stay, out of
        // the watchers' sight.
        _DropConnections(endpoint, true, hooks);
        _AnnounceConnections(endpoint, B_MIDI_DISCONNECTED);
        endpoint->fRegistered.store(false);
        _NotifyEndpoint(B_MIDI_UNREGISTERED, endpoint);
    }
    {
        std::shared_lock<std::shared_mutex> service(fServiceLock);
        if (fService && endpoint->fHasPort.exchange(false))
            fService->Unregister(endpoint);
    }
    _RunHooks(hooks);
    return B_OK;
}

void MidiRosterState::Renamed(BMidiEndpoint* endpoint)
{
    if (!endpoint->IsLocal())
        return;
    {
        std::shared_lock<std::shared_mutex> service(fServiceLock);
        if (fService && endpoint->fHasPort.load())
            fService->Renamed(endpoint);
    }
    std::lock_guard<std::mutex> guard(fLock);
    if (!_Visible(endpoint))
        return;
    BMessage extra;
    extra.AddString("be:name", endpoint->Name());
    _NotifyEndpoint(B_MIDI_CHANGED_NAME, endpoint, &extra);
}

void MidiRosterState::PropertiesChanged(BMidiEndpoint* endpoint)
{
    BMessage properties;
    endpoint->GetProperties(&properties);
    {
        std::shared_lock<std::shared_mutex> service(fServiceLock);
        if (fService && endpoint->fHasPort.load())
            fService->PropertiesChanged(endpoint, properties);
    }
    std::lock_guard<std::mutex> guard(fLock);
    if (!_Visible(endpoint))
        return;
    BMessage extra;
    extra.AddMessage("be:properties", &properties);
    _NotifyEndpoint(B_MIDI_CHANGED_PROPERTIES, endpoint, &extra);
}

void MidiRosterState::LatencyChanged(BMidiConsumer* consumer)
{
    std::lock_guard<std::mutex> guard(fLock);
    if (!_Visible(consumer))
        return;
    BMessage extra;
    extra.AddInt64("be:latency", consumer->Latency());
    _NotifyEndpoint(B_MIDI_CHANGED_LATENCY, consumer, &extra);
}

// #pragma mark - lookups

BMidiEndpoint* MidiRosterState::Find(int32 id, bool localOnly, Kind kind)
{
    std::lock_guard<std::mutex> guard(fLock);
    BMidiEndpoint* endpoint = _Lookup(id);
    if (endpoint == NULL || !_Visible(endpoint) || (localOnly && !endpoint->IsLocal()))
        return NULL;
    if ((kind == kProducers && !endpoint->IsProducer()) ||
        (kind == kConsumers && !endpoint->IsConsumer()))
        return NULL;
    return TryAcquire(endpoint) ? endpoint : NULL;
}

BMidiEndpoint* MidiRosterState::Next(int32* id, Kind kind)
{
    if (id == NULL)
        return NULL;
    std::lock_guard<std::mutex> guard(fLock);
    for (auto it = fEndpoints.upper_bound(*id); it != fEndpoints.end(); ++it) {
        BMidiEndpoint* endpoint = it->second;
        if (!_Visible(endpoint))
            continue;
        if ((kind == kProducers && !endpoint->IsProducer()) ||
            (kind == kConsumers && !endpoint->IsConsumer()))
            continue;
        if (!TryAcquire(endpoint))
            continue;
        *id = it->first;
        return endpoint;
    }
    return NULL;
}

// #pragma mark - connections

bool MidiRosterState::_Record(BMidiProducer* producer, BMidiConsumer* consumer, bool viaService)
{
    Pair key(producer->ID(), consumer->ID());
    if (!fConnections.emplace(key, viaService).second)
        return false;
    if (producer->IsLocal() && consumer->IsLocal()) {
        CoreOf(static_cast<BMidiLocalProducer*>(producer))
            ->AddConsumer(static_cast<BMidiLocalConsumer*>(consumer), !viaService);
    }
    if (_Visible(producer) && _Visible(consumer))
        _NotifyConnection(B_MIDI_CONNECTED, key.first, key.second);
    return true;
}

bool MidiRosterState::_Unrecord(BMidiProducer* producer, BMidiConsumer* consumer)
{
    Pair key(producer->ID(), consumer->ID());
    if (fConnections.erase(key) == 0)
        return false;
    if (producer->IsLocal() && consumer->IsLocal()) {
        CoreOf(static_cast<BMidiLocalProducer*>(producer))
            ->RemoveConsumer(static_cast<BMidiLocalConsumer*>(consumer));
    }
    if (_Visible(producer) && _Visible(consumer))
        _NotifyConnection(B_MIDI_DISCONNECTED, key.first, key.second);
    return true;
}

void MidiRosterState::_QueueHook(std::vector<Hook>& hooks, BMidiProducer* producer,
                                 BMidiConsumer* consumer, bool connected, const BMidiEndpoint* skip)
{
    if (!producer->IsLocal() || producer == skip || !TryAcquire(producer))
        return;
    // The endpoint being retired has no references left but stays whole until its
    // retirement ends, after the hooks have run; every other one is held for the hook.
    bool consumerHeld = false;
    if (consumer != skip) {
        consumerHeld = TryAcquire(consumer);
        if (!consumerHeld) {
            producer->Release();
            return;
        }
    }
    hooks.push_back(
        {static_cast<BMidiLocalProducer*>(producer), consumer, connected, consumerHeld});
}

void MidiRosterState::_RunHooks(std::vector<Hook>& hooks)
{
    for (Hook& hook : hooks) {
        if (hook.connected)
            hook.producer->Connected(hook.consumer);
        else
            hook.producer->Disconnected(hook.consumer);
    }
    for (Hook& hook : hooks) {
        hook.producer->Release();
        if (hook.consumerHeld)
            hook.consumer->Release();
    }
    hooks.clear();
}

void MidiRosterState::_DropConnections(BMidiEndpoint* endpoint, bool onlyViaService,
                                       std::vector<Hook>& hooks)
{
    std::vector<Pair> pairs;
    for (const auto& [key, viaService] : fConnections) {
        if ((key.first == endpoint->ID() || key.second == endpoint->ID()) &&
            (viaService || !onlyViaService))
            pairs.push_back(key);
    }
    for (const Pair& key : pairs) {
        BMidiProducer* producer = static_cast<BMidiProducer*>(_Lookup(key.first));
        BMidiConsumer* consumer = static_cast<BMidiConsumer*>(_Lookup(key.second));
        if (producer == NULL || consumer == NULL) {
            fConnections.erase(key);
            continue;
        }
        _Unrecord(producer, consumer);
        _QueueHook(hooks, producer, consumer, false, endpoint);
    }
}

void MidiRosterState::_AnnounceConnections(BMidiEndpoint* endpoint, uint32 op)
{
    for (const auto& entry : fConnections) {
        const Pair& key = entry.first;
        int32 peer;
        if (key.first == endpoint->ID())
            peer = key.second;
        else if (key.second == endpoint->ID())
            peer = key.first;
        else
            continue;
        BMidiEndpoint* other = _Lookup(peer);
        if (other != NULL && _Visible(other))
            _NotifyConnection(op, key.first, key.second);
    }
}

void MidiRosterState::_ExpectEcho(int32 producer, int32 consumer, bool connected)
{
    if (fService && fService->EchoesOwnChanges())
        fEchoes.push_back({producer, consumer, connected, system_time() + kEchoPatience});
}

bool MidiRosterState::_ForgetEcho(int32 producer, int32 consumer, bool connected)
{
    // An echo that never came (the port went first, say) must not swallow a later change.
    bigtime_t now = system_time();
    std::erase_if(fEchoes, [now](const Echo& echo) { return echo.expires < now; });
    for (auto it = fEchoes.begin(); it != fEchoes.end(); ++it) {
        if (it->producer == producer && it->consumer == consumer && it->connected == connected) {
            fEchoes.erase(it);
            return true;
        }
    }
    return false;
}

status_t MidiRosterState::Connect(BMidiProducer* producer, BMidiConsumer* consumer)
{
    if (producer == NULL || consumer == NULL)
        return B_BAD_VALUE;
    std::shared_lock<std::shared_mutex> service(fServiceLock);
    std::unique_lock<std::mutex> change(fChangeLock);
    std::unique_lock<std::mutex> lock(fLock);
    if (_Lookup(producer->ID()) != producer || _Lookup(consumer->ID()) != consumer ||
        !producer->fValid.load() || !consumer->fValid.load())
        return B_ERROR;
    if (fConnections.count(Pair(producer->ID(), consumer->ID())) != 0)
        return B_ERROR;
    if (fService && producer->IsRemote() != consumer->IsRemote()) {
        // An endpoint that is not registered reaches another program through a port of its
        // own, which the roster does not list (a temporary producer, say).
        BMidiEndpoint* local = producer->IsLocal() ? static_cast<BMidiEndpoint*>(producer)
                                                   : static_cast<BMidiEndpoint*>(consumer);
        if (!local->fHasPort.load()) {
            lock.unlock();
            status_t status = _EnsurePort(local);
            if (status != B_OK)
                return status;
            lock.lock();
            if (_Lookup(producer->ID()) != producer || _Lookup(consumer->ID()) != consumer)
                return B_ERROR;
        }
    }
    bool viaService = fService && (producer->IsRemote() || producer->fHasPort.load()) &&
                      (consumer->IsRemote() || consumer->fHasPort.load()) &&
                      fService->Carries(producer, consumer);
    if (!viaService && (producer->IsRemote() || consumer->IsRemote()))
        return B_ERROR;

    bool recorded;
    if (viaService) {
        _ExpectEcho(producer->ID(), consumer->ID(), true);
        lock.unlock();
        status_t status = fService->Connect(producer, consumer);
        lock.lock();
        if (status != B_OK) {
            _ForgetEcho(producer->ID(), consumer->ID(), true);
            return status;
        }
        recorded = _Lookup(producer->ID()) == producer && _Lookup(consumer->ID()) == consumer &&
                   _Record(producer, consumer, true);
    } else {
        recorded = _Record(producer, consumer, false);
    }
    lock.unlock();
    change.unlock();
    service.unlock();
    // The caller holds both endpoints, so they outlive the hook.
    if (recorded && producer->IsLocal())
        static_cast<BMidiLocalProducer*>(producer)->Connected(consumer);
    return B_OK;
}

status_t MidiRosterState::Disconnect(BMidiProducer* producer, BMidiConsumer* consumer)
{
    if (producer == NULL || consumer == NULL)
        return B_BAD_VALUE;
    std::shared_lock<std::shared_mutex> service(fServiceLock);
    std::unique_lock<std::mutex> change(fChangeLock);
    std::unique_lock<std::mutex> lock(fLock);
    auto it = fConnections.find(Pair(producer->ID(), consumer->ID()));
    if (it == fConnections.end() || _Lookup(producer->ID()) != producer)
        return B_ERROR;
    bool removed;
    if (it->second && fService) {
        _ExpectEcho(producer->ID(), consumer->ID(), false);
        lock.unlock();
        status_t status = fService->Disconnect(producer, consumer);
        lock.lock();
        if (status != B_OK) {
            _ForgetEcho(producer->ID(), consumer->ID(), false);
            return status;
        }
        removed = _Unrecord(producer, consumer);
    } else {
        removed = _Unrecord(producer, consumer);
    }
    lock.unlock();
    change.unlock();
    service.unlock();
    if (removed && producer->IsLocal())
        static_cast<BMidiLocalProducer*>(producer)->Disconnected(consumer);
    return B_OK;
}

bool MidiRosterState::IsConnected(const BMidiProducer* producer, const BMidiConsumer* consumer)
{
    if (producer == NULL || consumer == NULL)
        return false;
    std::lock_guard<std::mutex> guard(fLock);
    return fConnections.count(Pair(producer->ID(), consumer->ID())) != 0;
}

BList* MidiRosterState::Connections(const BMidiProducer* producer)
{
    BList* list = new BList;
    std::lock_guard<std::mutex> guard(fLock);
    for (auto it = fConnections.lower_bound(Pair(producer->ID(), INT32_MIN));
         it != fConnections.end() && it->first.first == producer->ID(); ++it) {
        BMidiEndpoint* consumer = _Lookup(it->first.second);
        if (consumer != NULL && TryAcquire(consumer))
            list->AddItem(consumer);
    }
    return list;
}

// #pragma mark - the service's reports

void MidiRosterState::RemoteRegistered(int32 id, bool isProducer, const char* name,
                                       const BMessage* properties)
{
    BMidiEndpoint* endpoint;
    if (isProducer)
        endpoint = new BMidiProducer(name, false, id);
    else
        endpoint = new BMidiConsumer(name, false, id);
    if (properties != NULL)
        *endpoint->fProperties = *properties;
    std::lock_guard<std::mutex> guard(fLock);
    endpoint->fRegistered.store(true);
    fEndpoints[id] = endpoint;
    _NotifyEndpoint(B_MIDI_REGISTERED, endpoint);
}

void MidiRosterState::RemoteUnregistered(int32 id)
{
    std::vector<Hook> hooks;
    BMidiEndpoint* endpoint;
    {
        std::lock_guard<std::mutex> guard(fLock);
        endpoint = _Lookup(id);
        if (endpoint == NULL || endpoint->IsLocal())
            return;
        _DropConnections(endpoint, false, hooks);
        // A watcher told of it on another thread finds the endpoint gone already.
        endpoint->fValid.store(false);
        endpoint->fRegistered.store(false);
        _NotifyEndpoint(B_MIDI_UNREGISTERED, endpoint);
        fEndpoints.erase(id);
    }
    _RunHooks(hooks);
    endpoint->Release(); // the roster's own reference
}

void MidiRosterState::RemoteRenamed(int32 id, const char* name)
{
    std::lock_guard<std::mutex> guard(fLock);
    BMidiEndpoint* endpoint = _Lookup(id);
    if (endpoint == NULL || endpoint->IsLocal())
        return;
    endpoint->_ReplaceName(name);
    BMessage extra;
    extra.AddString("be:name", name);
    _NotifyEndpoint(B_MIDI_CHANGED_NAME, endpoint, &extra);
}

void MidiRosterState::RemotePropertiesChanged(int32 id, const BMessage& properties)
{
    std::lock_guard<std::mutex> guard(fLock);
    BMidiEndpoint* endpoint = _Lookup(id);
    if (endpoint == NULL || endpoint->IsLocal())
        return;
    {
        std::lock_guard<std::mutex> propertiesGuard(endpoint->fLock);
        *endpoint->fProperties = properties;
    }
    BMessage extra;
    extra.AddMessage("be:properties", &properties);
    _NotifyEndpoint(B_MIDI_CHANGED_PROPERTIES, endpoint, &extra);
}

void MidiRosterState::RemoteLatencyChanged(int32 id, bigtime_t latency)
{
    std::lock_guard<std::mutex> guard(fLock);
    BMidiEndpoint* endpoint = _Lookup(id);
    if (endpoint == NULL || endpoint->IsLocal() || !endpoint->IsConsumer())
        return;
    BMidiConsumer* consumer = static_cast<BMidiConsumer*>(endpoint);
    if (consumer->fLatency.exchange(latency) == latency)
        return;
    BMessage extra;
    extra.AddInt64("be:latency", latency);
    _NotifyEndpoint(B_MIDI_CHANGED_LATENCY, endpoint, &extra);
}

void MidiRosterState::ConnectionChanged(int32 producerID, int32 consumerID, bool connected)
{
    std::vector<Hook> hooks;
    {
        std::lock_guard<std::mutex> change(fChangeLock);
        std::lock_guard<std::mutex> guard(fLock);
        BMidiEndpoint* producer = _Lookup(producerID);
        BMidiEndpoint* consumer = _Lookup(consumerID);
        if (producer == NULL || consumer == NULL || !producer->IsProducer() ||
            !consumer->IsConsumer())
            return;
        // What this process did itself is already recorded.
        if (_ForgetEcho(producerID, consumerID, connected))
            return;
        BMidiProducer* p = static_cast<BMidiProducer*>(producer);
        BMidiConsumer* c = static_cast<BMidiConsumer*>(consumer);
        bool changed = connected ? _Record(p, c, true) : _Unrecord(p, c);
        if (changed)
            _QueueHook(hooks, p, c, connected);
    }
    _RunHooks(hooks);
}

// #pragma mark - watching

void MidiRosterState::StartWatching(const BMessenger* watcher)
{
    std::lock_guard<std::mutex> guard(fLock);
    {
        std::lock_guard<std::mutex> notifyGuard(fNotifyLock);
        fWatcher.reset(const_cast<BMessenger*>(watcher));
        fNotifications.clear();
        if (!fNotifier.joinable())
            fNotifier = std::thread(&MidiRosterState::_NotifierLoop, this);
    }
    if (watcher == NULL)
        return;
    for (const auto& [id, endpoint] : fEndpoints) {
        if (_Visible(endpoint))
            _NotifyEndpoint(B_MIDI_REGISTERED, endpoint);
    }
    for (const auto& entry : fConnections) {
        BMidiEndpoint* producer = _Lookup(entry.first.first);
        BMidiEndpoint* consumer = _Lookup(entry.first.second);
        if (producer != NULL && consumer != NULL && _Visible(producer) && _Visible(consumer))
            _NotifyConnection(B_MIDI_CONNECTED, entry.first.first, entry.first.second);
    }
}

void MidiRosterState::StopWatching()
{
    std::lock_guard<std::mutex> notifyGuard(fNotifyLock);
    fWatcher.reset();
    fNotifications.clear();
}

void MidiRosterState::_NotifyEndpoint(uint32 op, BMidiEndpoint* endpoint, BMessage* extra)
{
    BMessage message(extra != NULL ? *extra : BMessage());
    message.what = B_MIDI_EVENT;
    message.AddInt32("be:op", op);
    message.AddInt32("be:id", endpoint->ID());
    message.AddString("be:type", type_of(endpoint));
    _Queue(std::move(message));
}

void MidiRosterState::_NotifyConnection(uint32 op, int32 producer, int32 consumer)
{
    BMessage message(B_MIDI_EVENT);
    message.AddInt32("be:op", op);
    message.AddInt32("be:producer", producer);
    message.AddInt32("be:consumer", consumer);
    _Queue(std::move(message));
}

void MidiRosterState::_Queue(BMessage&& message)
{
    std::lock_guard<std::mutex> guard(fNotifyLock);
    if (!fWatcher)
        return;
    fNotifications.push_back(std::move(message));
    fNotifyCondition.notify_one();
}

void MidiRosterState::_NotifierLoop()
{
    std::unique_lock<std::mutex> lock(fNotifyLock);
    while (!fNotifierQuit) {
        if (fNotifications.empty() || !fWatcher) {
            fNotifyCondition.wait(lock);
            continue;
        }
        BMessage message(std::move(fNotifications.front()));
        fNotifications.pop_front();
        BMessenger watcher(*fWatcher);
        lock.unlock();
        watcher.SendMessage(&message);
        lock.lock();
    }
}

} // namespace BPrivate
