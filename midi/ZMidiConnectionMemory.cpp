#include "ZMidiConnectionMemory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <Message.h>
#include <MidiConsumer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>
#include <OS.h>
#include <ZUserNotice.h>

namespace {

constexpr bigtime_t kForever = -1;
constexpr bigtime_t kFirstRetry = 250000;
constexpr bigtime_t kLongestRetry = 4000000;

// Shared by every window's memory; never destroyed, as the roster's threads may still
// report during exit.
struct MemoryState
{
    std::mutex lock;
    std::condition_variable wake;
    std::vector<ZMidiConnectionMemory*> memories;
    ZRememberedConnections store;
    std::string path;
    bool loaded = false;
    bool writable = false;
    std::thread restorer;
    bool quit = false;
    bool poked = false;
    bigtime_t retry = kFirstRetry;
};

MemoryState& state()
{
    static MemoryState* sState = new MemoryState;
    return *sState;
}

// A port of another program as the memory knows it: by its address in the MIDI service when
// the service gives one ("kit:port"), else by its client's name and its own (the ALSA
// sequencer numbers clients anew at each start, and many programs name their port alike),
// else by its name.
struct RemotePort
{
    int32 id;
    bool isProducer;
    std::string address;
    std::string name;
};

bool describe(BMidiEndpoint* endpoint, RemotePort* port)
{
    if (endpoint == NULL || !endpoint->IsRemote())
        return false;
    BMessage properties;
    endpoint->GetProperties(&properties);
    const char* address = NULL;
    const char* client = NULL;
    port->id = endpoint->ID();
    port->isProducer = endpoint->IsProducer();
    port->name = endpoint->Name();
    if (properties.FindString("kit:port", &address) == B_OK)
        port->address = address;
    else if (properties.FindString("kit:client", &client) == B_OK)
        port->address = std::string(client) + ":" + port->name;
    else
        port->address = port->name;
    return !port->address.empty();
}

bool describe(int32 id, RemotePort* port)
{
    BMidiEndpoint* endpoint = BMidiRoster::FindEndpoint(id);
    bool known = describe(endpoint, port);
    if (endpoint != NULL)
        endpoint->Release();
    return known;
}

std::vector<RemotePort> remote_ports()
{
    std::vector<RemotePort> ports;
    int32 id = 0;
    while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
        RemotePort port;
        if (describe(endpoint, &port))
            ports.push_back(port);
        endpoint->Release();
    }
    return ports;
}

// The program part of an address ("client:port").
std::string client_of(const std::string& address)
{
    return address.substr(0, address.find(':'));
}

// The port a remembered connection is to: the one at its address, else one of its name in
// the same program (whose port addresses may change, as a bridge's that number devices do).
// Another program's port of the same name is not it: many programs name their ports alike.
// An entry that knows no more than the name takes a port of that name.
const RemotePort* find_port(const std::vector<RemotePort>& ports,
                            const ZRememberedConnection& connection)
{
    const RemotePort* byName = NULL;
    bool nameOnly = connection.address == connection.name;
    for (const RemotePort& port : ports) {
        if (port.isProducer != connection.input)
            continue;
        if (port.address == connection.address)
            return &port;
        if (byName == NULL && !connection.name.empty() && port.name == connection.name &&
            (nameOnly || client_of(port.address) == client_of(connection.address)))
            byName = &port;
    }
    return byName;
}

} // namespace

ZMidiConnectionMemory::ZMidiConnectionMemory(int32 consumer, int32 producer)
    : fIndex(1), fConsumer(consumer), fProducer(producer)
{
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.loaded)
        _Load();
    for (bool taken = true; taken; fIndex += taken ? 1 : 0) {
        taken = false;
        for (const ZMidiConnectionMemory* memory : s.memories)
            taken = taken || memory->fIndex == fIndex;
    }
    s.memories.push_back(this);
    if (!s.restorer.joinable()) {
        s.quit = false;
        s.restorer = std::thread(&ZMidiConnectionMemory::_RestoreLoop);
    }
    // The ports may be there already.
    s.poked = true;
    s.wake.notify_all();
}

ZMidiConnectionMemory::~ZMidiConnectionMemory()
{
    MemoryState& s = state();
    std::thread restorer;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        std::erase(s.memories, this);
        if (s.memories.empty()) {
            s.quit = true;
            s.wake.notify_all();
            restorer = std::move(s.restorer);
        }
    }
    if (restorer.joinable())
        restorer.join();
}

// #pragma mark - what the roster reports

void ZMidiConnectionMemory::HandleMidiEvent(const BMessage& event)
{
    int32 op;
    if (event.FindInt32("be:op", &op) != B_OK)
        return;
    int32 producer = -1, consumer = -1, id = -1;
    if (op == B_MIDI_CONNECTED || op == B_MIDI_DISCONNECTED) {
        if (event.FindInt32("be:producer", &producer) != B_OK ||
            event.FindInt32("be:consumer", &consumer) != B_OK)
            return;
    } else if (op == B_MIDI_REGISTERED || op == B_MIDI_UNREGISTERED) {
        if (event.FindInt32("be:id", &id) != B_OK)
            return;
    } else {
        return;
    }
    MemoryState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    bool changed = false;
    for (ZMidiConnectionMemory* memory : s.memories) {
        changed = memory->_ForgetOldBreaks(system_time()) || changed;
        bool input = consumer == memory->fConsumer && consumer >= 0;
        bool output = producer == memory->fProducer && producer >= 0;
        if (op == B_MIDI_CONNECTED && (input || output)) {
            // The roster is asked with the state's lock held: it never calls back here.
            RemotePort port;
            if (describe(input ? producer : consumer, &port)) {
                ZRememberedConnection connection{input, port.address, port.name};
                changed = memory->_Remember(connection) || changed;
                memory->fConnected[port.id] = connection;
            }
        } else if (op == B_MIDI_DISCONNECTED && (input || output)) {
            memory->_Disconnected(input ? producer : consumer);
        } else if (op == B_MIDI_UNREGISTERED) {
            memory->_PeerGone(id);
        }
    }
    if (changed)
        _Save();
    // A new port may be one to connect; a broken connection is to be judged in a while.
    if (op == B_MIDI_REGISTERED || op == B_MIDI_DISCONNECTED) {
        s.poked = true;
        s.wake.notify_all();
    }
}

void ZMidiConnectionMemory::_Disconnected(int32 peer)
{
    auto it = fConnected.find(peer);
    if (it == fConnected.end())
        return;
    fBroken.push_back({it->second, peer, system_time()});
    fConnected.erase(it);
}

void ZMidiConnectionMemory::_PeerGone(int32 peer)
{
    // Its connections broke because it went: they stay remembered.
    std::erase_if(fBroken, [peer](const Broken& broken) { return broken.peer == peer; });
    fConnected.erase(peer);
}

bool ZMidiConnectionMemory::_ForgetOldBreaks(bigtime_t now)
{
    bool changed = false;
    for (auto it = fBroken.begin(); it != fBroken.end();) {
        if (now - it->since < kGrace) {
            ++it;
            continue;
        }
        changed = _Forget(it->connection) || changed;
        it = fBroken.erase(it);
    }
    return changed;
}

bool ZMidiConnectionMemory::_IsBroken(const ZRememberedConnection& connection) const
{
    for (const Broken& broken : fBroken) {
        if (broken.connection == connection)
            return true;
    }
    return false;
}

// As far as the roster's notifications have told: the roster itself may know of a break that
// has not reached this memory yet, and that break is not to be undone here.
bool ZMidiConnectionMemory::_IsConnected(const ZRememberedConnection& connection) const
{
    for (const auto& [peer, known] : fConnected) {
        if (known == connection)
            return true;
    }
    return false;
}

bool ZMidiConnectionMemory::_Remember(const ZRememberedConnection& connection)
{
    std::erase_if(fBroken,
                  [&connection](const Broken& broken) { return broken.connection == connection; });
    std::vector<ZRememberedConnection>& list = state().store[fIndex];
    for (const ZRememberedConnection& known : list) {
        if (known == connection)
            return false;
    }
    // The same port under another name: the newer name wins.
    std::erase_if(list, [&connection](const ZRememberedConnection& known) {
        return known.input == connection.input && known.address == connection.address;
    });
    list.push_back(connection);
    return true;
}

bool ZMidiConnectionMemory::_Forget(const ZRememberedConnection& connection)
{
    std::vector<ZRememberedConnection>& list = state().store[fIndex];
    size_t before = list.size();
    std::erase(list, connection);
    return list.size() != before;
}

// #pragma mark - the file

void ZMidiConnectionMemory::_Load()
{
    MemoryState& s = state();
    s.loaded = true;
    s.path = ZMidiConnectionFile::DefaultPath();
    if (s.path.empty())
        return;
    std::string reason;
    status_t status = ZMidiConnectionFile::Read(s.path, &s.store, &reason);
    if (status == B_OK || status == B_ENTRY_NOT_FOUND) {
        s.writable = true;
        return;
    }
    // Left as it is: it may be someone's, or worth a look.
    ZUserNotice::Report("Velvane: ignoring %s (%s); connections are not remembered across runs "
                        "while it is there",
                        s.path.c_str(), reason.c_str());
}

void ZMidiConnectionMemory::_Save()
{
    MemoryState& s = state();
    if (!s.writable)
        return;
    status_t status = ZMidiConnectionFile::Save(s.store);
    if (status != B_OK)
        ZUserNotice::Report("Velvane: cannot save the connections in %s: %s", s.path.c_str(),
                            strerror(status));
}

// #pragma mark - making connections again

void ZMidiConnectionMemory::_RestoreLoop()
{
    MemoryState& s = state();
    bigtime_t pause = 0;
    std::unique_lock<std::mutex> lock(s.lock);
    while (!s.quit) {
        if (!s.poked) {
            if (pause == kForever)
                s.wake.wait(lock);
            else
                s.wake.wait_for(lock, std::chrono::microseconds(pause));
        }
        if (s.quit)
            break;
        s.poked = false;
        lock.unlock();
        pause = _RestoreOnce();
        lock.lock();
    }
}

bigtime_t ZMidiConnectionMemory::_RestoreOnce()
{
    std::vector<RemotePort> ports = remote_ports();
    std::vector<std::pair<int32, int32>> wanted;
    bigtime_t pause = kForever;
    MemoryState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        bool changed = false;
        for (ZMidiConnectionMemory* memory : s.memories) {
            changed = memory->_ForgetOldBreaks(system_time()) || changed;
            if (!memory->fBroken.empty())
                pause = kGrace / 4;
            for (const ZRememberedConnection& connection : s.store[memory->fIndex]) {
                const RemotePort* port = find_port(ports, connection);
                int32 own = connection.input ? memory->fConsumer : memory->fProducer;
                if (port == NULL || own < 0 || memory->_IsBroken(connection) ||
                    memory->_IsConnected(connection))
                    continue;
                wanted.push_back(connection.input ? std::make_pair(port->id, own)
                                                  : std::make_pair(own, port->id));
            }
        }
        if (changed)
            _Save();
    }
    bool failed = false;
    for (const auto& [producerID, consumerID] : wanted) {
        BMidiProducer* producer = BMidiRoster::FindProducer(producerID);
        BMidiConsumer* consumer = BMidiRoster::FindConsumer(consumerID);
        // A program that registered its ports may not take connections yet: try again.
        if (producer != NULL && consumer != NULL && !producer->IsConnected(consumer) &&
            producer->Connect(consumer) != B_OK)
            failed = true;
        if (producer != NULL)
            producer->Release();
        if (consumer != NULL)
            consumer->Release();
    }
    std::lock_guard<std::mutex> guard(s.lock);
    if (!failed) {
        s.retry = kFirstRetry;
        return pause;
    }
    bigtime_t retry = s.retry;
    s.retry = std::min(s.retry * 2, kLongestRetry);
    return pause == kForever ? retry : std::min(pause, retry);
}
