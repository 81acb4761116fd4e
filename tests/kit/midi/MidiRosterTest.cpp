#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <Messenger.h>
#include <MidiConsumer.h>
#include <MidiRoster.h>
#include <MidiRosterState.h>

#include "MidiTestSupport.h"

using namespace midi_test;

namespace {

// Every test here runs on the in-process service.
struct UseLocalService
{
    UseLocalService() { setenv("VELVANE_MIDI", "local", 1); }
} sUseLocalService;

template <typename T> void release(T*& endpoint)
{
    if (endpoint != NULL)
        endpoint->Release();
    endpoint = NULL;
}

class MidiRosterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(BMidiRoster::MidiRoster(), nullptr);
        fWatcher = new Watcher;
        fWatcher->Run();
    }
    void TearDown() override
    {
        BMidiRoster::StopWatching();
        if (fWatcher->Lock())
            fWatcher->Quit();
    }
    void Watch() { BMidiRoster::StartWatching(new BMessenger(fWatcher)); }
    std::vector<std::string> Notifications(size_t count)
    {
        return fWatcher->fNotifications.WaitFor(count);
    }

    Watcher* fWatcher = NULL;
};

TEST_F(MidiRosterTest, RegistrationIsAnnounced)
{
    Watch();
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("in");
    EXPECT_FALSE(consumer->IsRegistered());
    EXPECT_EQ(BMidiRoster::FindConsumer(consumer->ID()), nullptr);
    ASSERT_EQ(consumer->Register(), B_OK);
    EXPECT_TRUE(consumer->IsRegistered());
    BMidiConsumer* found = BMidiRoster::FindConsumer(consumer->ID());
    EXPECT_EQ(found, consumer);
    EXPECT_EQ(BMidiRoster::FindProducer(consumer->ID()), nullptr);
    release(found);
    ASSERT_EQ(consumer->Unregister(), B_OK);
    EXPECT_NE(consumer->Unregister(), B_OK);
    EXPECT_EQ(Notifications(2),
              (std::vector<std::string>{id_text("registered", consumer->ID()) + " consumer",
                                        id_text("unregistered", consumer->ID()) + " consumer"}));
    consumer->Release();
}

TEST_F(MidiRosterTest, WatchingStartsWithWhatExists)
{
    BMidiLocalProducer* producer = new BMidiLocalProducer("out");
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("in");
    BMidiLocalConsumer* hidden = new BMidiLocalConsumer("never registered");
    producer->Register();
    consumer->Register();
    ASSERT_EQ(producer->Connect(consumer), B_OK);
    ASSERT_EQ(producer->Connect(hidden), B_OK);
    Watch();
    EXPECT_EQ(Notifications(3),
              (std::vector<std::string>{id_text("registered", producer->ID()) + " producer",
                                        id_text("registered", consumer->ID()) + " consumer",
                                        id_text("connected", producer->ID(), consumer->ID())}));
    hidden->Release();
    consumer->Release();
    producer->Release();
}

TEST_F(MidiRosterTest, LastReleaseUnregistersAndDeletes)
{
    std::atomic<bool> deleted(false);
    RecordingConsumer* consumer = new RecordingConsumer("in", &deleted);
    consumer->Register();
    int32 id = consumer->ID();
    Watch();
    BMidiEndpoint* found = BMidiRoster::FindEndpoint(id);
    ASSERT_EQ(found, consumer);
    EXPECT_EQ(consumer->Acquire(), consumer);
    EXPECT_EQ(consumer->Release(), 2);
    EXPECT_EQ(consumer->Release(), 1);
    EXPECT_FALSE(deleted.load());
    EXPECT_TRUE(found->IsRegistered());
    EXPECT_EQ(found->Release(), 0);
    EXPECT_TRUE(deleted.load());
    EXPECT_EQ(BMidiRoster::FindEndpoint(id), nullptr);
    EXPECT_EQ(Notifications(2),
              (std::vector<std::string>{id_text("registered", id) + " consumer",
                                        id_text("unregistered", id) + " consumer"}));
}

TEST_F(MidiRosterTest, ConnectAndDisconnect)
{
    RecordingProducer* producer = new RecordingProducer("out");
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("in");
    producer->Register();
    consumer->Register();
    Watch();
    Notifications(2);

    EXPECT_EQ(producer->Connect(NULL), B_BAD_VALUE);
    EXPECT_EQ(producer->Disconnect(NULL), B_BAD_VALUE);
    EXPECT_NE(producer->Disconnect(consumer), B_OK);
    ASSERT_EQ(producer->Connect(consumer), B_OK);
    EXPECT_NE(producer->Connect(consumer), B_OK);
    EXPECT_TRUE(producer->IsConnected(consumer));
    std::unique_ptr<BList> connections(producer->Connections());
    ASSERT_EQ(connections->CountItems(), 1);
    EXPECT_EQ(connections->ItemAt(0), consumer);
    static_cast<BMidiEndpoint*>(connections->ItemAt(0))->Release();
    ASSERT_EQ(producer->Disconnect(consumer), B_OK);
    EXPECT_FALSE(producer->IsConnected(consumer));

    std::vector<std::string> all = Notifications(4);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end()),
              (std::vector<std::string>{id_text("connected", producer->ID(), consumer->ID()),
                                        id_text("disconnected", producer->ID(), consumer->ID())}));
    EXPECT_EQ(producer->fHooks.Take(),
              (std::vector<std::string>{id_text("Connected", consumer->ID()),
                                        id_text("Disconnected", consumer->ID())}));
    consumer->Release();
    producer->Release();
}

TEST_F(MidiRosterTest, ReleasingAConsumerDisconnectsItFirst)
{
    RecordingProducer* producer = new RecordingProducer("out");
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("in");
    producer->Register();
    consumer->Register();
    int32 consumerID = consumer->ID();
    ASSERT_EQ(producer->Connect(consumer), B_OK);
    Watch();
    Notifications(3);
    consumer->Release();
    std::vector<std::string> all = Notifications(5);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()),
              (std::vector<std::string>{id_text("disconnected", producer->ID(), consumerID),
                                        id_text("unregistered", consumerID) + " consumer"}));
    EXPECT_EQ(producer->fHooks.Take(),
              (std::vector<std::string>{id_text("Connected", consumerID),
                                        id_text("Disconnected", consumerID)}));
    producer->SprayNoteOn(0, 60, 100); // reaches no one, and nothing breaks
    producer->Release();
}

TEST_F(MidiRosterTest, NamePropertiesAndLatencyChangesAreAnnounced)
{
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("in");
    consumer->Register();
    Watch();
    Notifications(1);
    consumer->SetName("renamed");
    EXPECT_STREQ(consumer->Name(), "renamed");
    BMessage properties;
    properties.AddString("test:value", "blue");
    EXPECT_EQ(consumer->SetProperties(&properties), B_OK);
    EXPECT_EQ(consumer->SetProperties(NULL), B_BAD_VALUE);
    consumer->SetLatency(1500);
    EXPECT_EQ(consumer->Latency(), 1500);
    BMessage copy;
    ASSERT_EQ(consumer->GetProperties(&copy), B_OK);
    EXPECT_STREQ(copy.GetString("test:value", ""), "blue");

    int32 id = consumer->ID();
    std::vector<std::string> all = Notifications(4);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 1, all.end()),
              (std::vector<std::string>{id_text("name", id) + " renamed",
                                        id_text("properties", id) + " blue",
                                        id_text("latency", id) + " 1500"}));
    consumer->Release();
}

TEST_F(MidiRosterTest, NextWalksTheRegisteredEndpoints)
{
    BMidiLocalProducer* producer = new BMidiLocalProducer("out");
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("in");
    BMidiLocalConsumer* hidden = new BMidiLocalConsumer("hidden");
    producer->Register();
    consumer->Register();
    std::vector<int32> endpoints, producers, consumers;
    int32 id = 0;
    while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
        endpoints.push_back(endpoint->ID());
        endpoint->Release();
    }
    id = 0;
    while (BMidiProducer* endpoint = BMidiRoster::NextProducer(&id)) {
        producers.push_back(endpoint->ID());
        endpoint->Release();
    }
    id = 0;
    while (BMidiConsumer* endpoint = BMidiRoster::NextConsumer(&id)) {
        consumers.push_back(endpoint->ID());
        endpoint->Release();
    }
    EXPECT_EQ(endpoints, (std::vector<int32>{producer->ID(), consumer->ID()}));
    EXPECT_EQ(producers, (std::vector<int32>{producer->ID()}));
    EXPECT_EQ(consumers, (std::vector<int32>{consumer->ID()}));
    EXPECT_TRUE(producer->IsLocal());
    EXPECT_FALSE(producer->IsRemote());
    EXPECT_TRUE(producer->IsProducer());
    EXPECT_FALSE(producer->IsConsumer());
    EXPECT_TRUE(consumer->IsValid());
    EXPECT_NE(producer->ID(), consumer->ID());
    hidden->Release();
    consumer->Release();
    producer->Release();
}

} // namespace

namespace {

// A port of another program, as a service reports it.
BMidiEndpoint* register_remote(const char* name)
{
    BPrivate::MidiRosterState& state = BPrivate::MidiRosterState::Default();
    int32 id = state.NewEndpointID();
    state.RemoteRegistered(id, true, name, NULL);
    return BMidiRoster::FindEndpoint(id, false);
}

} // namespace

TEST_F(MidiRosterTest, NamesHandedOutStayWhenTheEndpointIsRenamed)
{
    BPrivate::MidiRosterState& state = BPrivate::MidiRosterState::Default();
    BMidiEndpoint* remote = register_remote("Keyboard A");
    ASSERT_NE(remote, nullptr);
    const char* first = remote->Name();
    // The same length first (a string would be changed in place), then a long name.
    state.RemoteRenamed(remote->ID(), "Keyboard B");
    const char* second = remote->Name();
    state.RemoteRenamed(remote->ID(), "a name far longer than any string keeps in itself");
    EXPECT_STREQ(first, "Keyboard A");
    EXPECT_STREQ(second, "Keyboard B");
    EXPECT_STREQ(remote->Name(), "a name far longer than any string keeps in itself");
    // A name that comes back is the string handed out before.
    state.RemoteRenamed(remote->ID(), "Keyboard A");
    EXPECT_EQ(remote->Name(), first);
    state.RemoteUnregistered(remote->ID());
    remote->Release();

    BMidiLocalProducer* local = new BMidiLocalProducer("out A");
    const char* before = local->Name();
    local->SetName("out B");
    EXPECT_STREQ(before, "out A");
    EXPECT_STREQ(local->Name(), "out B");
    local->Release();
}

TEST_F(MidiRosterTest, NamesAreReadSafelyWhileTheServiceRenames)
{
    BPrivate::MidiRosterState& state = BPrivate::MidiRosterState::Default();
    BMidiEndpoint* remote = register_remote("port 0");
    ASSERT_NE(remote, nullptr);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            std::string name = remote->Name();
            EXPECT_EQ(name.compare(0, 5, "port "), 0) << name;
        }
    });
    for (int i = 1; i <= 2000; i++)
        state.RemoteRenamed(
            remote->ID(),
            ("port " + std::to_string(i % 7) + std::string(size_t(i % 40), 'x')).c_str());
    done.store(true);
    reader.join();
    state.RemoteUnregistered(remote->ID());
    remote->Release();
}
