#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Debug.h>
#include <Looper.h>
#include <Message.h>
#include <MessageFilter.h>
#include <Messenger.h>
#include <MidiRoster.h>

#include <ZMidiConnectionWatch.h>
#include <ZMidiRosterAgent.h>

#include "MidiTestApp.h"

namespace {

// Ids that no endpoint of the roster has, for events about unknown endpoints.
const int32 kUnknownA = 900001;
const int32 kUnknownB = 900002;
const int32 kUnknownC = 900003;

// Counts the agent's connection notices.
class NoticeCounter : public BLooper
{
public:
    NoticeCounter() : BLooper("notice counter") {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what != B_OBSERVER_NOTICE_CHANGE) {
            BLooper::MessageReceived(message);
            return;
        }
        int32 what = message->GetInt32(B_OBSERVE_WHAT_CHANGE, 0);
        if (what == 'Zmcd')
            fConnected++;
        else if (what == 'Zmdd')
            fDisconnected++;
    }

    std::atomic<int32> fConnected{0};
    std::atomic<int32> fDisconnected{0};
};

class ZMidiRosterAgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fAgent = StartAgent();
        ASSERT_NE(fAgent, nullptr);
    }

    void TearDown() override { StopAgent(); }

    // Hands an event to the agent's looper and waits until it has been handled.
    void Post(const BMessage& message)
    {
        BMessage copy(message);
        fAgent->PostMessage(&copy);
        SyncAgent();
    }

    void WaitForRecord(int32 id)
    {
        ZMidiEndpointInfo record;
        ASSERT_TRUE(WaitFor([&] { return FindRecord(id, &record) && record.ID() == id; }));
    }

    ZMidiRosterAgent* fAgent = nullptr;
};

BMessage EndpointEvent(int32 op, int32 id)
{
    BMessage event(B_MIDI_EVENT);
    event.AddInt32("be:op", op);
    event.AddInt32("be:id", id);
    event.AddString("be:type", "producer");
    return event;
}

BMessage ConnectionEvent(int32 op, int32 producer, int32 consumer)
{
    BMessage event(B_MIDI_EVENT);
    event.AddInt32("be:op", op);
    event.AddInt32("be:producer", producer);
    event.AddInt32("be:consumer", consumer);
    return event;
}

BMessage Request(uint32 what, int32 producer, int32 consumer)
{
    BMessage request(what);
    request.AddInt32("be:producer", producer);
    request.AddInt32("be:consumer", consumer);
    request.AddString("be:type", "consumer");
    return request;
}

// The ids and names of the table, to compare before and after an event.
std::vector<std::pair<int32, std::string>> TableContents()
{
    std::vector<std::pair<int32, std::string>> contents;
    for (const auto& [id, record] : ZMidiEndpointInfosSnapshot())
        contents.emplace_back(id, record.Name().StdString());
    return contents;
}

} // namespace

// #pragma mark - lifecycle

TEST(ZMidiRosterAgentLifecycleTest, OneAgentAndOneFilterGoneAfterTheQuitRequest)
{
    StopAgent();
    ASSERT_EQ(ZMidiRosterAgent::MidiRosterAgent(), nullptr);
    int32 filters = 0;
    RunOnAppThread([&] { filters = be_app->CommonFilterList()->CountItems(); });

    status_t first = B_ERROR;
    status_t second = B_ERROR;
    RunOnAppThread([&] {
        first = ZMidiRosterAgent::InitMidiRosterAgent();
        second = ZMidiRosterAgent::InitMidiRosterAgent();
    });
    EXPECT_EQ(first, B_OK);
    EXPECT_EQ(second, B_OK);
    ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
    ASSERT_NE(agent, nullptr);
    EXPECT_STREQ(agent->Name(), "ZMidiRosterAgent");
    EXPECT_GE(agent->Thread(), 0);
    RunOnAppThread([&] { EXPECT_EQ(be_app->CommonFilterList()->CountItems(), filters + 1); });

    be_app->PostMessage(B_QUIT_REQUESTED);
    RunOnAppThread([] {});
    EXPECT_EQ(ZMidiRosterAgent::MidiRosterAgent(), nullptr);
    EXPECT_TRUE(ZMidiEndpointInfosSnapshot().empty());

    // Without an agent the filter lets the request through unchanged.
    be_app->PostMessage(B_QUIT_REQUESTED);
    RunOnAppThread([] {});
    EXPECT_EQ(ZMidiRosterAgent::MidiRosterAgent(), nullptr);
}

namespace {
BString sDebuggerMessage;
void RecordDebugger(const char* message)
{
    sDebuggerMessage = message;
}
} // namespace

TEST(ZMidiRosterAgentLifecycleTest, NeedsAnApplication)
{
    StopAgent();
    int32 filters = 0;
    RunOnAppThread([&] {
        filters = be_app->CommonFilterList()->CountItems();
        debugger_hook previous = set_debugger_hook(RecordDebugger);
        BApplication* app = be_app;
        be_app = NULL;
        ZMidiRosterAgent::InitMidiRosterAgent();
        be_app = app;
        set_debugger_hook(previous);
        EXPECT_EQ(be_app->CommonFilterList()->CountItems(), filters);
    });
    EXPECT_EQ(sDebuggerMessage,
              "You need a valid BApplication object before creating ZMidiRosterAgent object");
    EXPECT_NE(ZMidiRosterAgent::MidiRosterAgent(), nullptr);
    StopAgent();
    EXPECT_EQ(ZMidiRosterAgent::MidiRosterAgent(), nullptr);
}

TEST_F(ZMidiRosterAgentTest, OtherCodesGoToTheLooper)
{
    BMessage reply;
    ASSERT_EQ(BMessenger(fAgent).SendMessage('xyzw', &reply), B_OK);
    EXPECT_EQ(reply.what, B_MESSAGE_NOT_UNDERSTOOD);
}

// #pragma mark - roster events

TEST_F(ZMidiRosterAgentTest, FollowsTheRoster)
{
    ProducerRef producer = MakeProducer("Keyboard");
    WaitForRecord(producer->ID());
    ZMidiEndpointInfo record;
    ASSERT_TRUE(FindRecord(producer->ID(), &record));
    EXPECT_EQ(record.Name(), "Keyboard");
    EXPECT_TRUE(record.IsProducer());

    producer->SetName("Keys");
    ASSERT_TRUE(
        WaitFor([&] { return FindRecord(producer->ID(), &record) && record.Name() == "Keys"; }));

    BMessage properties;
    properties.AddString("marrowfern:group_name", "Synths");
    producer->SetProperties(&properties);
    ASSERT_TRUE(
        WaitFor([&] { return FindRecord(producer->ID(), &record) && record.Group() == "Synths"; }));

    int32 id = producer->ID();
    producer.reset();
    ASSERT_TRUE(WaitFor([&] { return !FindRecord(id, &record); }));
}

TEST_F(ZMidiRosterAgentTest, RegisteredReplacesAndRebuildsConnections)
{
    ConsumerRef consumer = MakeConsumer("Synth");
    int32 id = consumer->ID();
    WaitForRecord(id);
    Post(ConnectionEvent(B_MIDI_CONNECTED, kUnknownA, id));
    Post(ConnectionEvent(B_MIDI_CONNECTED, kUnknownC, id));
    Post(EndpointEvent(B_MIDI_UNREGISTERED, kUnknownC));
    BMessage rename = EndpointEvent(B_MIDI_CHANGED_NAME, id);
    rename.AddString("be:name", "Stale");
    Post(rename);
    ZMidiEndpointInfo record;
    ASSERT_TRUE(FindRecord(id, &record));
    EXPECT_TRUE(record.IsConnected(kUnknownC));

    Post(EndpointEvent(B_MIDI_REGISTERED, id));
    ASSERT_TRUE(FindRecord(id, &record));
    EXPECT_EQ(record.Name(), "Synth");
    EXPECT_TRUE(record.IsConnected(kUnknownA));
    EXPECT_FALSE(record.IsConnected(kUnknownC));

    // The roster does not know the id: the record keeps only the id.
    Post(EndpointEvent(B_MIDI_REGISTERED, kUnknownA));
    ASSERT_TRUE(FindRecord(kUnknownA, &record));
    EXPECT_EQ(record.ID(), kUnknownA);
    EXPECT_FALSE(record.IsConnected(id));
}

TEST_F(ZMidiRosterAgentTest, UnregisteredLeavesTheIdWithItsPeers)
{
    Post(ConnectionEvent(B_MIDI_CONNECTED, kUnknownA, kUnknownB));
    Post(EndpointEvent(B_MIDI_UNREGISTERED, kUnknownB));
    ZMidiEndpointInfo record;
    EXPECT_FALSE(FindRecord(kUnknownB, &record));
    ASSERT_TRUE(FindRecord(kUnknownA, &record));
    EXPECT_TRUE(record.IsConnected(kUnknownB));

    auto before = TableContents();
    Post(EndpointEvent(B_MIDI_UNREGISTERED, kUnknownC));
    EXPECT_EQ(TableContents(), before);
}

TEST_F(ZMidiRosterAgentTest, ChangedNameBuildsAMissingRecordFirst)
{
    ProducerRef producer = MakeProducer("Keyboard");
    WaitForRecord(producer->ID());
    Post(EndpointEvent(B_MIDI_UNREGISTERED, producer->ID()));

    BMessage event = EndpointEvent(B_MIDI_CHANGED_NAME, producer->ID());
    event.AddString("be:name", "Renamed");
    Post(event);
    ZMidiEndpointInfo record;
    ASSERT_TRUE(FindRecord(producer->ID(), &record));
    EXPECT_EQ(record.Name(), "Renamed");
    EXPECT_TRUE(record.IsProducer());
    EXPECT_EQ(record.Group(), "Keyboard");

    BMessage unknown = EndpointEvent(B_MIDI_CHANGED_NAME, kUnknownA);
    unknown.AddString("be:name", "Ghost");
    Post(unknown);
    ASSERT_TRUE(FindRecord(kUnknownA, &record));
    EXPECT_EQ(record.ID(), kUnknownA);
    EXPECT_EQ(record.Name(), "Ghost");
}

TEST_F(ZMidiRosterAgentTest, ChangedPropertiesSetsThem)
{
    BMessage properties;
    properties.AddString("marrowfern:group_name", "Studio");
    BMessage event = EndpointEvent(B_MIDI_CHANGED_PROPERTIES, kUnknownA);
    event.AddMessage("be:properties", &properties);
    Post(event);
    ZMidiEndpointInfo record;
    ASSERT_TRUE(FindRecord(kUnknownA, &record));
    EXPECT_EQ(record.Group(), "Studio");
}

TEST_F(ZMidiRosterAgentTest, IncompleteOrUnknownEventsChangeNothing)
{
    auto before = TableContents();
    BMessage withoutOp(B_MIDI_EVENT);
    withoutOp.AddInt32("be:id", kUnknownA);
    withoutOp.AddString("be:type", "producer");
    BMessage registeredWithoutType(B_MIDI_EVENT);
    registeredWithoutType.AddInt32("be:op", B_MIDI_REGISTERED);
    registeredWithoutType.AddInt32("be:id", kUnknownA);
    BMessage nameWithoutName = EndpointEvent(B_MIDI_CHANGED_NAME, kUnknownA);
    BMessage propertiesWithoutMessage = EndpointEvent(B_MIDI_CHANGED_PROPERTIES, kUnknownA);
    BMessage connectedWithoutConsumer(B_MIDI_EVENT);
    connectedWithoutConsumer.AddInt32("be:op", B_MIDI_CONNECTED);
    connectedWithoutConsumer.AddInt32("be:producer", kUnknownA);
    BMessage illTypedId(B_MIDI_EVENT);
    illTypedId.AddInt32("be:op", B_MIDI_REGISTERED);
    illTypedId.AddString("be:id", "900001");
    illTypedId.AddString("be:type", "producer");
    BMessage latency = EndpointEvent(B_MIDI_CHANGED_LATENCY, kUnknownA);
    latency.AddInt64("be:latency", 1000);

    for (const BMessage* event :
         {&withoutOp, &registeredWithoutType, &nameWithoutName, &propertiesWithoutMessage,
          &connectedWithoutConsumer, &illTypedId, &latency})
        Post(*event);
    for (int32 op : {0, 8})
        Post(EndpointEvent(op, kUnknownA));
    EXPECT_EQ(TableContents(), before);
}

TEST_F(ZMidiRosterAgentTest, FindsEndpointsByNameInIdOrder)
{
    ProducerRef first = MakeProducer("Twin");
    ProducerRef second = MakeProducer("Twin");
    ConsumerRef consumer = MakeConsumer("Sink");
    WaitForRecord(first->ID());
    WaitForRecord(second->ID());
    WaitForRecord(consumer->ID());

    BMidiProducer* found = fAgent->FindProducer("Twin");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ID(), std::min(first->ID(), second->ID()));
    found->Release();

    EXPECT_EQ(fAgent->FindProducer("Sink"), nullptr);
    EXPECT_EQ(fAgent->FindConsumer("Twin"), nullptr);
    EXPECT_EQ(fAgent->FindConsumer("Nobody"), nullptr);
    BMidiConsumer* sink = fAgent->FindConsumer("Sink");
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->ID(), consumer->ID());
    sink->Release();
}

// #pragma mark - connections

class ZMidiRosterAgentConnectionTest : public ZMidiRosterAgentTest
{
protected:
    void SetUp() override
    {
        ZMidiRosterAgentTest::SetUp();
        fProducer = MakeProducer("Keyboard");
        fConsumer = MakeConsumer("Synth");
        WaitForRecord(fProducer->ID());
        WaitForRecord(fConsumer->ID());
        fCounter = new NoticeCounter;
        fCounter->Run();
        fAgent->StartWatching(BMessenger(fCounter), 'Zmcd');
        fAgent->StartWatching(BMessenger(fCounter), 'Zmdd');
    }

    void TearDown() override
    {
        fAgent->StopWatchingAll(BMessenger(fCounter));
        fCounter->Lock();
        fCounter->Quit();
        fProducer.reset();
        fConsumer.reset();
        ZMidiRosterAgentTest::TearDown();
    }

    int32 P() const { return fProducer->ID(); }
    int32 C() const { return fConsumer->ID(); }

    ProducerRef fProducer;
    ConsumerRef fConsumer;
    NoticeCounter* fCounter = nullptr;
};

TEST_F(ZMidiRosterAgentConnectionTest, ARequestIsRecordedTwice)
{
    Post(Request('Zmco', P(), C()));
    ASSERT_TRUE(WaitFor([&] { return fCounter->fConnected == 2; }));
    EXPECT_TRUE(fProducer->IsConnected(fConsumer.get()));
    EXPECT_TRUE(fAgent->IsConnected(P(), C()));
    EXPECT_TRUE(fAgent->IsConnected(C(), P()));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fAgent->CountConnections(P()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "DEBUG: ZMidiRosterAgent::CountConnections(" + std::to_string(P()) +
                  ")\nDEBUG: ID() = " + std::to_string(P()) + "\n");

    Post(Request('Zmdi', P(), C()));
    ASSERT_TRUE(WaitFor([&] { return fCounter->fDisconnected == 2; }));
    EXPECT_FALSE(fProducer->IsConnected(fConsumer.get()));
    EXPECT_FALSE(fAgent->IsConnected(P(), C()));
    EXPECT_FALSE(fAgent->IsConnected(C(), P()));
}

TEST_F(ZMidiRosterAgentConnectionTest, ARefusedConnectionKeepsTheRecords)
{
    ASSERT_EQ(fProducer->Connect(fConsumer.get()), B_OK);
    ASSERT_TRUE(WaitFor([&] { return fCounter->fConnected == 1; }));

    ::testing::internal::CaptureStderr();
    status_t status = fAgent->Connect(P(), C());
    std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(status, B_OK);
    EXPECT_EQ(output, "Can't connect (Keyboard (" + std::to_string(P()) + ") -> Synth (" +
                          std::to_string(C()) + "))\n");
    ZMidiEndpointInfo record;
    EXPECT_TRUE(FindRecord(P(), &record));
    EXPECT_EQ(record.Name(), "Keyboard");
    EXPECT_TRUE(FindRecord(C(), &record));
    EXPECT_EQ(record.Name(), "Synth");
}

TEST_F(ZMidiRosterAgentConnectionTest, ARefusedConnectionLeavesNoPlaceholder)
{
    ASSERT_EQ(fProducer->Connect(fConsumer.get()), B_OK);
    ASSERT_TRUE(WaitFor([&] { return fCounter->fConnected == 1; }));
    Post(EndpointEvent(B_MIDI_UNREGISTERED, C()));

    ::testing::internal::CaptureStderr();
    EXPECT_NE(fAgent->Connect(P(), C()), B_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Can't connect (Keyboard (" +
                                                            std::to_string(P()) + ") ->  (" +
                                                            std::to_string(C()) + "))\n");
    ZMidiEndpointInfo record;
    EXPECT_FALSE(FindRecord(C(), &record));
    EXPECT_TRUE(FindRecord(P(), &record));
}

TEST_F(ZMidiRosterAgentConnectionTest, UnknownEndpointsAndRefusedDisconnectionsChangeNothing)
{
    auto before = TableContents();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fAgent->Connect(P(), kUnknownA), B_ERROR);
    EXPECT_EQ(fAgent->Connect(kUnknownA, C()), B_ERROR);
    EXPECT_EQ(fAgent->Connect(C(), P()), B_ERROR);
    EXPECT_NE(fAgent->Disconnect(P(), C()), B_OK);
    EXPECT_EQ(fAgent->Disconnect(P(), kUnknownA), B_ERROR);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(TableContents(), before);
    EXPECT_EQ(fCounter->fConnected, 0);
    EXPECT_EQ(fCounter->fDisconnected, 0);
}

TEST_F(ZMidiRosterAgentConnectionTest, ARequestWithoutTypeIsDropped)
{
    BMessage request('Zmco');
    request.AddInt32("be:producer", P());
    request.AddInt32("be:consumer", C());
    Post(request);
    EXPECT_FALSE(fProducer->IsConnected(fConsumer.get()));
    EXPECT_FALSE(fAgent->IsConnected(P(), C()));
}

// The agent records its own connection twice and tells its observers twice, but a watch hears
// the roster: once per change, whoever made it, and nothing once stopped.
TEST_F(ZMidiRosterAgentConnectionTest, AWatchHearsEachChangeOfTheRosterOnce)
{
    std::mutex lock;
    std::vector<std::string> heard;
    ZMidiConnectionWatch watch([&](int32 producer, int32 consumer, bool connected) {
        std::lock_guard<std::mutex> guard(lock);
        heard.push_back(std::to_string(producer) + (connected ? "->" : "-/") +
                        std::to_string(consumer));
    });
    auto heardSoFar = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return heard;
    };
    watch.Start();
    Post(Request('Zmco', P(), C()));
    ASSERT_TRUE(WaitFor([&] { return fCounter->fConnected == 2; }));
    ASSERT_EQ(fProducer->Disconnect(fConsumer.get()), B_OK);
    ASSERT_TRUE(WaitFor([&] { return fCounter->fDisconnected == 1; }));
    EXPECT_EQ(heardSoFar(),
              (std::vector<std::string>{std::to_string(P()) + "->" + std::to_string(C()),
                                        std::to_string(P()) + "-/" + std::to_string(C())}));

    watch.Stop();
    ASSERT_EQ(fProducer->Connect(fConsumer.get()), B_OK);
    ASSERT_TRUE(WaitFor([&] { return fCounter->fConnected == 3; }));
    EXPECT_EQ(heardSoFar().size(), 2u);
}

TEST_F(ZMidiRosterAgentConnectionTest, BookkeepingIsSymmetric)
{
    fAgent->Connected(kUnknownA, kUnknownB);
    EXPECT_TRUE(fAgent->IsConnected(kUnknownA, kUnknownB));
    EXPECT_TRUE(fAgent->IsConnected(kUnknownB, kUnknownA));
    fAgent->Disconnected(kUnknownA, kUnknownB);
    EXPECT_FALSE(fAgent->IsConnected(kUnknownA, kUnknownB));
    EXPECT_FALSE(fAgent->IsConnected(kUnknownB, kUnknownA));

    fAgent->Disconnected(kUnknownA, kUnknownC);
    ASSERT_TRUE(WaitFor([&] { return fCounter->fDisconnected == 2; }));
    EXPECT_EQ(fCounter->fConnected, 1);
}

TEST_F(ZMidiRosterAgentTest, CountConnectionsOfAnUnknownId)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fAgent->CountConnections(kUnknownC), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "DEBUG: ZMidiRosterAgent::CountConnections(900003)\nDEBUG: ID() = 900003\n");
    // Asking leaves no record behind.
    ZMidiEndpointInfo record;
    EXPECT_FALSE(FindRecord(kUnknownC, &record));
}

// Asking the agent about an id neither adds a record (a program asking about many ids grew the
// table by one record each) nor brings back the record of an endpoint that has gone.
TEST_F(ZMidiRosterAgentTest, QueriesLeaveTheTableAsItWas)
{
    ProducerRef producer = MakeProducer("Keyboard");
    int32 gone = producer->ID();
    WaitForRecord(gone);
    producer.reset();
    ZMidiEndpointInfo record;
    ASSERT_TRUE(WaitFor([&] { return !FindRecord(gone, &record); }));

    auto before = TableContents();
    ::testing::internal::CaptureStderr();
    for (int32 id : {gone, kUnknownA, kUnknownB}) {
        EXPECT_FALSE(fAgent->IsConnected(id, kUnknownC)) << id;
        EXPECT_EQ(fAgent->CountConnections(id), 0) << id;
    }
    ::testing::internal::GetCapturedStderr();
    for (int32 id = 1000000; id < 1002000; id++)
        fAgent->IsConnected(id, kUnknownC);
    EXPECT_EQ(TableContents(), before);
    EXPECT_FALSE(FindRecord(gone, &record));
}
