#include "ZMidiRosterAgent.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <Application.h>
#include <Debug.h>
#include <Message.h>
#include <MessageFilter.h>
#include <Messenger.h>
#include <MidiConsumer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>
#include <OS.h>
#include <ZUserNotice.h>

#include "ZMidiConnectionMemory.h"
#include "ZMidiConnectionWatch.h"
#include "ZMidiEndpointInfo.h"
#include "ZMidiEndpointTable.h"

namespace {

// Read without the semaphore by the accessor and the quit filter, on any thread.
std::atomic<ZMidiRosterAgent*> sZMidiRosterAgent{nullptr};
// A count of one makes this a mutex around the creation and clearing of the agent pointer. It is
// not recursive, so the agent's constructor must not acquire it: InitMidiRosterAgent holds it at
// that time.
const sem_id sZMidiRosterAgentSemaphores = create_sem(1, "ZMidiRosterAgent");

ZMidiEndpointInfoMap sZMidiEndpointInfos;

// The table's guard. The agent's thread writes under the exclusive lock, and so does every
// record lookup, since it may insert or replace a record; the menus read under the shared
// lock. A thread that holds either lock does not take it again: the record constructor
// reads the table from inside a lookup.
std::shared_mutex sZMidiEndpointInfosLock;
// How many table locks of either kind this thread has open; the mutex itself is touched on the
// steps from 0 to 1 and back to 0.
thread_local int32 sTableLockDepth = 0;
thread_local bool sTableLockExclusive = false;

class TableWriteLock
{
public:
    TableWriteLock()
    {
        // A shared_mutex cannot be upgraded from shared to exclusive: the thread would wait for
        // its own read lock. Code that runs inside a read lock must therefore not reach a record
        // lookup.
        if (sTableLockDepth > 0 && !sTableLockExclusive)
            debugger("ZMidiRosterAgent: the endpoint table is written while it is being read");
        if (sTableLockDepth++ == 0) {
            sZMidiEndpointInfosLock.lock();
            sTableLockExclusive = true;
        }
    }
    ~TableWriteLock()
    {
        // For a lookup that builds a record the depth goes 1, 2 (the constructor's read), 1, 0,
        // and the mutex is released at 0.
        if (--sTableLockDepth == 0) {
            sTableLockExclusive = false;
            sZMidiEndpointInfosLock.unlock();
        }
    }
    // A copy would lower the depth twice for one increase and unlock too early.
    TableWriteLock(const TableWriteLock&) = delete;
    TableWriteLock& operator=(const TableWriteLock&) = delete;
};

class TableReadLock
{
public:
    TableReadLock()
    {
        // Inside a write lock this just counts, since the exclusive lock already covers reading.
        if (sTableLockDepth++ == 0)
            sZMidiEndpointInfosLock.lock_shared();
    }
    ~TableReadLock()
    {
        if (--sTableLockDepth == 0)
            sZMidiEndpointInfosLock.unlock_shared();
    }
    TableReadLock(const TableReadLock&) = delete;
    TableReadLock& operator=(const TableReadLock&) = delete;
};

// The record of an id, in place in the table; a record missing or still a placeholder is
// (re)built from the roster. The caller holds the write lock.
ZMidiEndpointInfo& LookUpRecord(int32 id)
{
    // The index operator inserts a default record, with id -1, when the key is missing. That
    // placeholder lists no connections, so the constructor's scan of the table passes over it.
    ZMidiEndpointInfo& record = sZMidiEndpointInfos[id];
    // An id the roster does not know still yields a record carrying that id, so the next lookup
    // returns it without asking the roster again.
    if (record.ID() != id)
        record = ZMidiEndpointInfo(id);
    return record;
}

// What a query learns from the record of an id: the table's record, or one built from the
// roster for this answer alone. Asking must not add a record, nor bring back one of an
// endpoint that has gone: a program asking about ids would otherwise grow the table without
// end.
template <typename Answer> auto AskRecord(int32 id, Answer answer)
{
    {
        TableReadLock lock;
        auto entry = sZMidiEndpointInfos.find(id);
        if (entry != sZMidiEndpointInfos.end() && entry->second.ID() == id)
            return answer(entry->second);
    }
    return answer(ZMidiEndpointInfo(id));
}

// The name of the table's record for an id, or an empty name when there is none.
BString RecordName(int32 id)
{
    // Uses find, which never inserts, so a shared lock held by the caller is enough.
    auto entry = sZMidiEndpointInfos.find(id);
    return entry != sZMidiEndpointInfos.end() ? entry->second.Name() : BString();
}

// The key of the first record (ascending id) of that kind and exact name, or -1.
int32 FindRecordID(const char* type, const BString& name)
{
    TableReadLock lock;
    for (const auto& [key, record] : sZMidiEndpointInfos) {
        if (record.Type() == type && record.Name() == name)
            return key;
    }
    return -1;
}

// Requests that found the agent's queue full, in the order they came; taken on the agent's
// thread before each message it handles.
std::mutex sSetAsideRequestsLock;
// Holds copies of the messages, so the sender's request may go away at once.
std::deque<BMessage> sSetAsideRequests;
const uint32 kSetAsideRequests = 'Zmsa';

filter_result Quit_Filter(BMessage* message, BHandler** target, BMessageFilter* filter)
{
    // The pointer may be null or the looper already gone; Lock fails in the latter case. Quit
    // needs the looper locked. The message is then dispatched as usual, so the application still
    // gets its quit request.
    ZMidiRosterAgent* agent = sZMidiRosterAgent.load();
    if (agent != NULL && agent->Lock())
        agent->Quit();
    return B_DISPATCH_MESSAGE;
}

} // namespace

// The visitor runs with the lock held: it must not call the agent's IsConnected or
// CountConnections, which take the write lock, nor keep the record reference after it returns.
void ZMidiEndpointInfosForEach(
    const std::function<void(int32 id, const ZMidiEndpointInfo& record)>& visit)
{
    TableReadLock lock;
    for (const auto& [key, record] : sZMidiEndpointInfos)
        visit(key, record);
}

// Each connection is noted in both records, so a rebuilt record can recover its peers from the
// others: if records 3 and 5 list 7, asking for 7 gives 3 and 5.
std::vector<int32> ZMidiEndpointInfosConnectedTo(int32 id)
{
    std::vector<int32> peers;
    ZMidiEndpointInfosForEach([&](int32 key, const ZMidiEndpointInfo& record) {
        if (record.IsConnected(id))
            peers.push_back(key);
    });
    return peers;
}

ZMidiEndpointInfoMap ZMidiEndpointInfosSnapshot()
{
    // The records copy their properties and icons too, so the caller can use the result without a
    // lock; later changes do not show in it.
    TableReadLock lock;
    return sZMidiEndpointInfos;
}

// #pragma mark - lifecycle

ZMidiRosterAgent::ZMidiRosterAgent() : BLooper("ZMidiRosterAgent", 10, 100)
{
    if (be_app == NULL) {
        debugger("You need a valid BApplication object before creating ZMidiRosterAgent "
                 "object");
    } else {
        be_app->AddCommonFilter(
            new BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, B_QUIT_REQUESTED, Quit_Filter));
    }
    // Without a roster the looper is never started. With one, the thread runs before watching
    // begins, so that it can drain its queue of 100 messages as notifications come in.
    if (BMidiRoster::MidiRoster() != NULL) {
        Run();
        BMidiRoster::StartWatching(new BMessenger(this));
    }
}

ZMidiRosterAgent::~ZMidiRosterAgent()
{
    // Clearing the pointer lets a later InitMidiRosterAgent create a new agent.
    if (acquire_sem(sZMidiRosterAgentSemaphores) == B_OK) {
        sZMidiRosterAgent.store(nullptr);
        release_sem(sZMidiRosterAgentSemaphores);
    }
}

status_t ZMidiRosterAgent::InitMidiRosterAgent()
{
    if (acquire_sem(sZMidiRosterAgentSemaphores) == B_OK) {
        // Tested while holding the semaphore, so two threads calling at once create one agent; a
        // call that finds one succeeds too.
        if (sZMidiRosterAgent.load() == NULL)
            sZMidiRosterAgent.store(new ZMidiRosterAgent());
        release_sem(sZMidiRosterAgentSemaphores);
    }
    return sZMidiRosterAgent.load() != NULL ? B_OK : B_ERROR;
}

ZMidiRosterAgent* ZMidiRosterAgent::MidiRosterAgent()
{
    return sZMidiRosterAgent.load();
}

void ZMidiRosterAgent::MessageReceived(BMessage* message)
{
    HandleSetAsideRequests();
    switch (message->what) {
    case kSetAsideRequests:
        break;
    case B_MIDI_EVENT:
        HandleMidiEvent(message);
        break;
    case kRosterConnectRequest:
    case kRosterDisconnectRequest:
        HandleRequest(message);
        break;
    default:
        BLooper::MessageReceived(message);
        break;
    }
}

bool ZMidiRosterAgent::QuitRequested()
{
    return BLooper::QuitRequested();
}

void ZMidiRosterAgent::Quit()
{
    // Watching stops before the table is cleared, so that the roster sends nothing more to fill it
    // again.
    if (BMidiRoster::MidiRoster() != NULL)
        BMidiRoster::StopWatching();
    {
        TableWriteLock lock;
        sZMidiEndpointInfos.clear();
    }
    {
        // They belong to this agent's endpoints and connections, not to a later agent's.
        std::lock_guard<std::mutex> guard(sSetAsideRequestsLock);
        sSetAsideRequests.clear();
    }
    // Must come last: it deletes the agent, and does not return when called on the agent's own
    // thread.
    BLooper::Quit();
}

// #pragma mark - endpoint table

void ZMidiRosterAgent::HandleMidiEvent(BMessage* event)
{
    ZMidiConnectionMemory::HandleMidiEvent(*event);
    ZMidiConnectionWatch::HandleMidiEvent(*event);
    int32 op;
    if (event->FindInt32("be:op", &op) != B_OK)
        return;
    int32 id;
    int32 producer;
    int32 consumer;
    BString type;
    switch (op) {
    case B_MIDI_REGISTERED:
        if (event->FindInt32("be:id", &id) == B_OK && event->FindString("be:type", &type) == B_OK) {
            ZMidiEndpointInfo record(id);
            TableWriteLock lock;
            sZMidiEndpointInfos[id] = record;
        }
        break;
    case B_MIDI_UNREGISTERED:
        if (event->FindInt32("be:id", &id) == B_OK && event->FindString("be:type", &type) == B_OK) {
            TableWriteLock lock;
            sZMidiEndpointInfos.erase(id);
        }
        break;
    case B_MIDI_CONNECTED:
        if (event->FindInt32("be:producer", &producer) == B_OK &&
            event->FindInt32("be:consumer", &consumer) == B_OK)
            Connected(producer, consumer);
        break;
    case B_MIDI_DISCONNECTED:
        if (event->FindInt32("be:producer", &producer) == B_OK &&
            event->FindInt32("be:consumer", &consumer) == B_OK)
            Disconnected(producer, consumer);
        break;
    case B_MIDI_CHANGED_NAME: {
        BString name;
        if (event->FindInt32("be:id", &id) == B_OK && event->FindString("be:type", &type) == B_OK &&
            event->FindString("be:name", &name) == B_OK) {
            TableWriteLock lock;
            LookUpRecord(id).SetName(name);
        }
        break;
    }
    case B_MIDI_CHANGED_PROPERTIES: {
        BMessage properties;
        if (event->FindInt32("be:id", &id) == B_OK && event->FindString("be:type", &type) == B_OK &&
            event->FindMessage("be:properties", &properties) == B_OK) {
            TableWriteLock lock;
            LookUpRecord(id).SetProperties(properties);
        }
        break;
    }
    default:
        // B_MIDI_CHANGED_LATENCY and unknown operations change nothing.
        break;
    }
}

BMidiProducer* ZMidiRosterAgent::FindProducer(const BString& name)
{
    if (BMidiRoster::MidiRoster() == NULL)
        return NULL;
    // With two producers of the same name under ids 4 and 9, 4 is chosen. The table lock is
    // released by now, so the roster may no longer know the id and give NULL. The caller releases
    // the endpoint it gets.
    int32 id = FindRecordID("producer", name);
    return id >= 0 ? BMidiRoster::FindProducer(id, false) : NULL;
}

BMidiConsumer* ZMidiRosterAgent::FindConsumer(const BString& name)
{
    if (BMidiRoster::MidiRoster() == NULL)
        return NULL;
    int32 id = FindRecordID("consumer", name);
    return id >= 0 ? BMidiRoster::FindConsumer(id, false) : NULL;
}

// #pragma mark - connections

status_t ZMidiRosterAgent::PostRequest(BMessage* request)
{
    status_t status = PostMessage(request);
    // Only a full queue leads to setting aside; other failures go back to the caller. B_OK means
    // the request was accepted, not that the connection was made.
    if (status != B_WOULD_BLOCK)
        return status;
    {
        std::lock_guard<std::mutex> guard(sSetAsideRequestsLock);
        sSetAsideRequests.push_back(*request);
    }
    // Whether this nudge finds room or not, a message reaches the agent after the request
    // was set aside: the queue was full a moment ago.
    PostMessage(kSetAsideRequests);
    return B_OK;
}

status_t ZMidiRosterAgent::RequestConnect(int32 producer, int32 consumer, const char* offered)
{
    std::unique_ptr<BMessage> request(NewRequest(true, producer, consumer, offered));
    return PostRequest(request.get());
}

status_t ZMidiRosterAgent::RequestDisconnect(int32 producer, int32 consumer, const char* offered)
{
    std::unique_ptr<BMessage> request(NewRequest(false, producer, consumer, offered));
    return PostRequest(request.get());
}

BMessage* ZMidiRosterAgent::NewRequest(bool connect, int32 producer, int32 consumer,
                                       const char* offered)
{
    BMessage* request = new BMessage(connect ? kRosterConnectRequest : kRosterDisconnectRequest);
    request->AddInt32(kRosterProducerField, producer);
    request->AddInt32(kRosterConsumerField, consumer);
    request->AddString(kRosterTypeField, offered);
    return request;
}

void ZMidiRosterAgent::HandleSetAsideRequests()
{
    for (;;) {
        BMessage request;
        {
            // Held just long enough to take one request, so that threads in PostRequest do not
            // wait while the roster connects or disconnects.
            std::lock_guard<std::mutex> guard(sSetAsideRequestsLock);
            if (sSetAsideRequests.empty())
                return;
            request = std::move(sSetAsideRequests.front());
            sSetAsideRequests.pop_front();
        }
        HandleRequest(&request);
    }
}

void ZMidiRosterAgent::HandleRequest(BMessage* request)
{
    int32 producer;
    int32 consumer;
    BString type;
    // The type is required of a request, as it always was, though nothing here needs it.
    if (request->FindInt32(kRosterProducerField, &producer) != B_OK ||
        request->FindInt32(kRosterConsumerField, &consumer) != B_OK ||
        request->FindString(kRosterTypeField, &type) != B_OK)
        return;
    if (request->what == kRosterConnectRequest)
        Connect(producer, consumer);
    else
        Disconnect(producer, consumer);
}

status_t ZMidiRosterAgent::Connect(int32 producer, int32 consumer)
{
    if (BMidiRoster::MidiRoster() == NULL)
        return B_ERROR;
    BMidiProducer* producerEndpoint = BMidiRoster::FindProducer(producer, false);
    if (producerEndpoint == NULL)
        return B_ERROR;
    BMidiConsumer* consumerEndpoint = BMidiRoster::FindConsumer(consumer, false);
    if (consumerEndpoint == NULL) {
        producerEndpoint->Release();
        return B_ERROR;
    }
    status_t status = producerEndpoint->Connect(consumerEndpoint);
    if (status == B_OK) {
        Connected(producer, consumer);
    } else {
        // The two endpoints still exist, so their records stay for the menus.
        BString producerName;
        BString consumerName;
        {
            TableReadLock lock;
            consumerName = RecordName(consumer);
            producerName = RecordName(producer);
        }
        ZUserNotice::Report("Can't connect (%s (%ld) -> %s (%ld))", producerName.String(),
                            (long)producer, consumerName.String(), (long)consumer);
    }
    producerEndpoint->Release();
    consumerEndpoint->Release();
    return status;
}

status_t ZMidiRosterAgent::Disconnect(int32 producer, int32 consumer)
{
    if (BMidiRoster::MidiRoster() == NULL)
        return B_ERROR;
    BMidiProducer* producerEndpoint = BMidiRoster::FindProducer(producer, false);
    if (producerEndpoint == NULL)
        return B_ERROR;
    BMidiConsumer* consumerEndpoint = BMidiRoster::FindConsumer(consumer, false);
    if (consumerEndpoint == NULL) {
        producerEndpoint->Release();
        return B_ERROR;
    }
    status_t status = producerEndpoint->Disconnect(consumerEndpoint);
    // On failure the records keep the connection and no notice is sent.
    if (status == B_OK)
        Disconnected(producer, consumer);
    producerEndpoint->Release();
    consumerEndpoint->Release();
    return status;
}

void ZMidiRosterAgent::Connected(int32 producer, int32 consumer)
{
    {
        TableWriteLock lock;
        LookUpRecord(producer).Connect(consumer);
        LookUpRecord(consumer).Connect(producer);
    }
    SendNotices(kRosterConnectedNotice);
}

void ZMidiRosterAgent::Disconnected(int32 producer, int32 consumer)
{
    {
        TableWriteLock lock;
        LookUpRecord(producer).Disconnect(consumer);
        LookUpRecord(consumer).Disconnect(producer);
    }
    SendNotices(kRosterDisconnectedNotice);
}

bool ZMidiRosterAgent::IsConnected(int32 id, int32 peer)
{
    return AskRecord(id,
                     [peer](const ZMidiEndpointInfo& record) { return record.IsConnected(peer); });
}

int32 ZMidiRosterAgent::CountConnections(int32 id) const
{
    fprintf(stderr, "DEBUG: ZMidiRosterAgent::CountConnections(%ld)\n", (long)id);
    fflush(stderr);
    return AskRecord(id, [](const ZMidiEndpointInfo& record) { return record.CountConnections(); });
}
