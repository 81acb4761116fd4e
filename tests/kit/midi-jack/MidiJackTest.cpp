#include <gtest/gtest.h>

#include <jack/metadata.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include <MidiIconCodec.h>
#include <MidiRoster.h>
#include <MidiRosterState.h>
#include <service/jack/JackMidiService.h>

#include "ExternalClient.h"
#include "Hex.h"
#include "JackServer.h"
#include "MidiTestSupport.h"
#include "SelfGuardingProducer.h"
#include "StderrTap.h"

using namespace midi_test;

namespace {

typedef std::vector<uint8> Bytes;

// Set by the environment when a part of the setup fails; while it holds a text, MidiJackTest skips
// each test with it.
std::string sSkipReason;

// A hang (a JACK call that never returns: the metadata database of this user's servers is
// shared, and a process killed while holding its lock blocks every other) ends the program
// with a reason instead of waiting for ctest's timeout; the server goes with it.
void start_watchdog()
{
    // Detached, since a normal run ends while this thread still sleeps. It can act even when the
    // main thread is stuck in a JACK call. _exit() runs no destructors, hence the explicit Stop()
    // before it.
    std::thread([] {
        snooze(90000000);
        fprintf(stderr, "midi_jack_tests: still running after 90 s: a JACK call hangs (is the "
                        "JACK metadata database of this user locked by another process?)\n");
        JackServer::Default().Stop();
        _exit(1);
    }).detach();
}

// A second program, downstream of the one under test: with a client upstream and another
// downstream, JACK runs the three in that order in every cycle. Opened by the tests that use it;
// like the shared client, it stays until the end.
ExternalClient& Sink()
{
    static ExternalClient* sSink = new ExternalClient;
    return *sSink;
}

class JackEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        start_watchdog();
        // Set before the first call to the roster, which comes after the server is up.
        setenv("VELVANE_MIDI", "jack", 1);
        if (!JackServer::Default().Start(&sSkipReason))
            return;
        if (BMidiRoster::MidiRoster() == NULL)
            sSkipReason = "the JACK MIDI service did not start";
        else if (!ExternalClient::Shared().Open("external"))
            sSkipReason = "the test's own JACK client did not start";
    }
    void TearDown() override
    {
        // The roster's client goes before its server does.
        BPrivate::MidiRosterState::Default().Shutdown();
        // Both clients are closed while the server still runs. Sink() may never have been opened
        // in a filtered run; Close() then finds no client and returns.
        ExternalClient::Shared().Close();
        Sink().Close();
        JackServer::Default().Stop();
    }
};

// Registered during static initialisation, before the tests run. gtest owns the object and deletes
// it.
testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new JackEnvironment);

// Keeps the bytes exactly as they arrive, before the parser sees them.
class RawConsumer : public RecordingConsumer
{
public:
    using RecordingConsumer::RecordingConsumer;
    void Data(uchar* data, size_t length, bool atomic, bigtime_t time) override
    {
        // Recorded before the parser runs, so once a hook's entry is seen in fEvents, the raw
        // bytes behind it are already in fRaw.
        fRaw.Add(hex(data, length));
        // The base class splits the bytes into hook calls. Without this call fRaw would fill up
        // while fEvents stayed empty.
        BMidiLocalConsumer::Data(data, length, atomic, time);
    }
    Waitable fRaw;
};

// The endpoint that the roster shows for a port of another client, with a reference.
template <typename T> T* find_remote(const std::string& name)
{
    // Scans again and again until the patience ends, because a port reaches the roster some time
    // after its client registered it.
    bigtime_t deadline = system_time() + kPatience;
    do {
        int32 id = 0;
        while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
            // The name is compared without the client, so the first match in the roster's order
            // wins. Where two programs have ports of one name, the caller must look at the
            // "kit:client" property, as the latency test does.
            if (endpoint->IsRemote() && name == endpoint->Name()) {
                // A match leaves with the reference that NextEndpoint() gave, which the caller has
                // to release. An endpoint of the right name but the wrong type falls through and
                // is released like the rest.
                if (T* typed = dynamic_cast<T*>(endpoint))
                    return typed;
            }
            endpoint->Release();
        }
        snooze(2000);
    } while (system_time() < deadline);
    return NULL;
}

// One message for each form the tests care about: two and three byte channel messages, a system
// exclusive, a single real-time byte and a system common message. The last is a Note On with
// velocity 0, which must not turn into a Note Off. The hook checks refer to entries 0, 5 and 8 by
// position, so new messages belong at the end.
const std::vector<Bytes> kMessages = {
    {0x90, 0x3C, 0x64},
    {0x80, 0x3C, 0x40},
    {0xB3, 0x07, 0x7F},
    {0xC1, 0x05},
    {0xE2, 0x00, 0x40},
    {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
    {0xF8},
    {0xF2, 0x10, 0x20},
    {0x9F, 0x7F, 0x00},
};

class MidiJackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!sSkipReason.empty())
            GTEST_SKIP() << sSkipReason;
        // The external client outlives each test, so events from the test before are dropped here.
        fExternal.Clear();
    }

    // A new connection takes effect in a later cycle, and the first cycles through fresh
    // buffers may be slow under a sanitizer, so JACK may skip them: send active sensing until
    // one gets through, before the events that count.
    void PrimeInput(RawConsumer* consumer)
    {
        // At most 100 tries of 50 ms, about 5 s. If none gets through, the loop ends without a
        // failure of its own and the test's later checks fail instead.
        for (int i = 0; i < 100; i++) {
            fExternal.Send({0xFE});
            if (consumer->fRaw.WaitForEntry("FE", 50000))
                break;
        }
        // Several sensing bytes may be under way when the first is seen. They get 50 ms to arrive,
        // and then both lists are emptied, so the test counts from zero.
        snooze(50000);
        consumer->fRaw.Take();
        consumer->fEvents.Take();
    }
    void PrimeOutput(BMidiLocalProducer* producer)
    {
        for (int i = 0; i < 100; i++) {
            producer->SpraySystemRealTime(0xFE);
            // WaitFor() returns all that has arrived so far, so any event ends the loop. The
            // caller must have connected the producer to the external input first.
            if (!fExternal.WaitFor(1, 50000).empty())
                break;
        }
        snooze(50000);
        fExternal.Clear();
    }

    // A cycle that overran may lose events on their way, or shift the frames a later client
    // reads (a sanitizer build without real-time scheduling has such cycles now and then, and
    // the server tells of them a little after, if at all): the passage, which sends and
    // collects what the test then judges, runs again while one was seen or it returns false,
    // five times at most. What goes wrong every time still fails the test.
    template <typename Passage> void WithoutXRuns(Passage passage)
    {
        for (int attempt = 0; attempt < 5; attempt++) {
            // Taken before the passage starts, so an overrun at any point of it changes the count.
            // The passage may run several times and therefore has to clear its own records first;
            // the caller judges the results of the last run.
            int xruns = fExternal.XRuns();
            bool expected = passage();
            // Reports of an overrun come late, so the count is compared after four more cycles.
            // Comparing at once could accept a run whose overrun was not yet known.
            fExternal.WaitForCycles(4);
            if (expected && fExternal.XRuns() == xruns)
                return;
        }
    }

    ExternalClient& fExternal = ExternalClient::Shared();
};

TEST_F(MidiJackTest, PortsShowTheGivenNamesMadeUnique)
{
    BMidiLocalConsumer* first = new BMidiLocalConsumer("Velvane IN");
    BMidiLocalConsumer* second = new BMidiLocalConsumer("Velvane IN");
    BMidiLocalProducer* producer = new BMidiLocalProducer("Velvane OUT");
    ASSERT_EQ(first->Register(), B_OK);
    ASSERT_EQ(second->Register(), B_OK);
    ASSERT_EQ(producer->Register(), B_OK);
    // The number that makes the port name unique stays in JACK: the endpoint keeps the name it was
    // given.
    EXPECT_STREQ(second->Name(), "Velvane IN");

    std::string client = program_invocation_short_name;
    std::string ports = JackServer::Default().Run("jack_lsp");
    // The line end is part of the search. Without it "Velvane IN" would also be found in the line
    // for "Velvane IN 2".
    EXPECT_NE(ports.find(client + ":Velvane IN\n"), std::string::npos) << ports;
    EXPECT_NE(ports.find(client + ":Velvane IN 2\n"), std::string::npos) << ports;
    EXPECT_NE(ports.find(client + ":Velvane OUT\n"), std::string::npos) << ports;

    jack_port_t* port = jack_port_by_name(fExternal.Client(), (client + ":Velvane IN 2").c_str());
    ASSERT_NE(port, nullptr);
    char* value = NULL;
    char* type = NULL;
    {
        // The test's own metadata calls take the service's mutex. The block ends the lock right
        // after the lookup, also when the assertion leaves the function, so the later calls on the
        // endpoints do not run under it.
        std::lock_guard<std::mutex> metadata(BPrivate::JackMidiService::MetadataLock());
        ASSERT_EQ(jack_get_property(jack_port_uuid(port), JACK_METADATA_PRETTY_NAME, &value, &type),
                  0);
    }
    // The pretty name carries the given name without the number, so programs that show it list
    // both ports as "Velvane IN".
    EXPECT_STREQ(value, "Velvane IN");
    // libjack allocated both strings, and jack_free() is its counterpart for them.
    jack_free(value);
    jack_free(type);

    // The new name is not in use, so the port takes it as it is and loses the number 2.
    second->SetName("Renamed IN");
    ports = JackServer::Default().Run("jack_lsp");
    EXPECT_NE(ports.find(client + ":Renamed IN\n"), std::string::npos) << ports;

    first->Release();
    second->Release();
    producer->Release();
    ports = JackServer::Default().Run("jack_lsp");
    // Looks for the client prefix alone: no port of this process may be left, including any from
    // earlier tests.
    EXPECT_EQ(ports.find(client + ":"), std::string::npos) << ports;
}

TEST_F(MidiJackTest, ForeignEventsReachTheConsumerByteExactAndInOrder)
{
    RawConsumer* consumer = new RawConsumer("Velvane IN");
    ASSERT_EQ(consumer->Register(), B_OK);
    BMidiProducer* external = find_remote<BMidiProducer>("out");
    ASSERT_NE(external, nullptr);
    // Foreign ports go by their short names and tell which client owns them.
    BMessage properties;
    external->GetProperties(&properties);
    EXPECT_STREQ(properties.GetString("kit:client", ""), "external");
    EXPECT_FALSE(properties.GetBool("kit:hardware", true));
    ASSERT_EQ(external->Connect(consumer), B_OK);
    // Another client sees a change of the graph once the server has run a cycle with it: on a
    // loaded machine that cycle may still be ahead when the connection is made.
    fExternal.WaitForCycles(2);
    EXPECT_TRUE(jack_port_connected_to(
        jack_port_by_name(fExternal.Client(), "external:out"),
        (std::string(program_invocation_short_name) + ":Velvane IN").c_str()));
    PrimeInput(consumer);
    std::vector<std::string> expected;
    for (const Bytes& message : kMessages)
        expected.push_back(hex(message.data(), message.size()));
    std::vector<std::string> raw, hooks;
    WithoutXRuns([&] {
        consumer->fRaw.Take();
        consumer->fEvents.Take();
        for (const Bytes& message : kMessages)
            fExternal.Send(message);
        raw = consumer->fRaw.WaitFor(expected.size());
        hooks = consumer->fEvents.WaitFor(kMessages.size());
        return raw == expected;
    });
    EXPECT_EQ(raw, expected);
    ASSERT_EQ(hooks.size(), kMessages.size());
    EXPECT_EQ(hooks[0].substr(0, 16), "NoteOn 0 60 100 ");
    EXPECT_EQ(hooks[5].substr(0, 44), "SystemExclusive 41 10 42 12 40 00 7F 00 41 @");
    EXPECT_EQ(hooks[8].substr(0, 16), "NoteOn 15 127 0 ");
    EXPECT_EQ(external->Disconnect(consumer), B_OK);
    external->Release();
    consumer->Release();
}

// The hooks' names and arguments, without the time stamps.
std::vector<std::string> without_times(std::vector<std::string> events)
{
    for (std::string& event : events)
        event = event.substr(0, event.find(" @"));
    return events;
}

// Tells a System Exclusive body by its length and bytes (the recorded line holds only its start).
class LengthConsumer : public RawConsumer
{
public:
    using RawConsumer::RawConsumer;
    void SystemExclusive(void* data, size_t length, bigtime_t time) override
    {
        const uint8* body = static_cast<const uint8*>(data);
        bool same = std::all_of(body, body + length, [&](uint8 byte) { return byte == body[0]; });
        fEvents.Add("SystemExclusive of " + std::to_string(length) + " bytes" +
                    (same && length > 0 ? ", all " + hex(body, 1) : ""));
    }
};

// A JACK event is a whole message. netjack2 sends zeros in place of the events it cannot
// carry; completed with the status of an earlier event they would become Program Changes,
// Bank Selects and bends to the bottom. System Exclusive still arrives in pieces. Both ways a
// service delivers: to the consumer's thread, and on the process thread to real-time-safe hooks.
TEST_F(MidiJackTest, EachEventStartsWithoutRunningStatus)
{
    Bytes systemExclusive(600, 0x11);
    systemExclusive.front() = 0xF0;
    systemExclusive.back() = 0xF7;
    std::vector<Bytes> events = {{0xC3, 0x05}, Bytes(6, 0),        {0xB0, 0x07, 0x64},
                                 Bytes(6, 0),  {0xE2, 0x00, 0x40}, Bytes(5, 0)};
    for (size_t at = 0; at < systemExclusive.size(); at += 100)
        events.emplace_back(systemExclusive.begin() + at, systemExclusive.begin() + at + 100);
    events.push_back({0x90, 0x3C, 0x40});
    const std::vector<std::string> expected = {
        "ProgramChange 3 5", "ControlChange 0 7 100", "PitchBend 2 0 64",
        "SystemExclusive of 598 bytes, all 11", "NoteOn 0 60 64"};
    std::string client = program_invocation_short_name;
    for (bool realTime : {false, true}) {
        LengthConsumer* consumer = new LengthConsumer("Velvane IN");
        consumer->SetRealTimeSafe(realTime);
        ASSERT_EQ(consumer->Register(), B_OK);
        ASSERT_EQ(
            jack_connect(fExternal.Client(), "external:out", (client + ":Velvane IN").c_str()), 0);
        PrimeInput(consumer);
        StderrTap errors;
        std::vector<std::string> raw, hooks;
        WithoutXRuns([&] {
            consumer->fRaw.Take();
            consumer->fEvents.Take();
            for (const Bytes& event : events)
                fExternal.Send(event);
            raw = consumer->fRaw.WaitFor(events.size());
            consumer->fEvents.WaitFor(expected.size());
            // Whatever the zeros might wrongly become has had the time to come.
            fExternal.WaitForCycles(4);
            hooks = without_times(consumer->fEvents.Take());
            return raw.size() == events.size();
        });
        // The consumer's own Data() sees the events as they came.
        ASSERT_EQ(raw.size(), events.size());
        EXPECT_EQ(raw[1], "00 00 00 00 00 00");
        EXPECT_EQ(hooks, expected) << (realTime ? "on the process thread" : "on the consumer's");
        EXPECT_TRUE(errors.WaitFor("incoming events dropped")) << errors.Text();
        consumer->Release();
    }
}

TEST_F(MidiJackTest, SprayedEventsReachTheForeignPortByteExactAndInOrder)
{
    RecordingProducer* producer = new RecordingProducer("Velvane OUT");
    ASSERT_EQ(producer->Register(), B_OK);
    BMidiConsumer* external = find_remote<BMidiConsumer>("in");
    ASSERT_NE(external, nullptr);
    ASSERT_EQ(producer->Connect(external), B_OK);
    // The producer is told of its connection through its hook, exactly once and with the ID of the
    // foreign consumer.
    EXPECT_EQ(producer->fHooks.WaitFor(1),
              std::vector<std::string>{id_text("Connected", external->ID())});
    PrimeOutput(producer);
    std::vector<ExternalClient::Received> received;
    WithoutXRuns([&] {
        fExternal.Clear();
        for (const Bytes& message : kMessages)
            producer->SprayData(const_cast<uint8*>(message.data()), message.size(), true, 0);
        producer->SprayTempoChange(120); // no wire form: nothing reaches the port
        received = fExternal.WaitFor(kMessages.size());
        // The number alone decides about another run; the bytes are compared afterwards. Were the
        // tempo change to become an event that arrived in time, the count would be one too high.
        return received.size() == kMessages.size();
    });
    ASSERT_EQ(received.size(), kMessages.size());
    for (size_t i = 0; i < kMessages.size(); i++)
        EXPECT_EQ(received[i].bytes, kMessages[i]) << i;
    EXPECT_EQ(producer->Disconnect(external), B_OK);
    external->Release();
    producer->Release();
}

TEST_F(MidiJackTest, ForeignPortChangesBecomeNotifications)
{
    RecordingProducer* producer = new RecordingProducer("Velvane OUT");
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("Velvane IN");
    ASSERT_EQ(producer->Register(), B_OK);
    ASSERT_EQ(consumer->Register(), B_OK);
    std::string client = program_invocation_short_name;
    Watcher* watcher = new Watcher;
    watcher->Run();
    // Watching starts after the endpoints are registered and before the foreign changes, so each
    // change below has a listener.
    BMidiRoster::StartWatching(new BMessenger(watcher));

    // The ports that exist are announced first.
    BMidiProducer* out = find_remote<BMidiProducer>("out");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(
        watcher->fNotifications.WaitForEntry(id_text("registered", out->ID()) + " producer"));

    jack_port_t* extra = jack_port_register(fExternal.Client(), "extra", JACK_DEFAULT_MIDI_TYPE,
                                            JackPortIsOutput, 0);
    ASSERT_NE(extra, nullptr);
    BMidiProducer* remote = find_remote<BMidiProducer>("extra");
    ASSERT_NE(remote, nullptr);
    // Kept aside because the last notification is checked after the port has gone.
    int32 id = remote->ID();
    EXPECT_TRUE(watcher->fNotifications.WaitForEntry(id_text("registered", id) + " producer"));

    ASSERT_EQ(jack_port_rename(fExternal.Client(), extra, "renamed"), 0);
    EXPECT_TRUE(watcher->fNotifications.WaitForEntry(id_text("name", id) + " renamed"));
    // Checked after the notification: by then the endpoint object already shows the new name,
    // under the same ID.
    EXPECT_STREQ(remote->Name(), "renamed");

    // Made by the other client, without any call to the roster, and still expected as a roster
    // connection between the two endpoints.
    ASSERT_EQ(
        jack_connect(fExternal.Client(), "external:renamed", (client + ":Velvane IN").c_str()), 0);
    EXPECT_TRUE(watcher->fNotifications.WaitForEntry(id_text("connected", id, consumer->ID())));
    EXPECT_TRUE(remote->IsConnected(consumer));

    BMidiConsumer* in = find_remote<BMidiConsumer>("in");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(jack_connect(fExternal.Client(), (client + ":Velvane OUT").c_str(), "external:in"),
              0);
    EXPECT_TRUE(
        watcher->fNotifications.WaitForEntry(id_text("connected", producer->ID(), in->ID())));
    // A local producer hears of a foreign connection in two ways: the watcher gets a notification
    // and the producer's own hook is called. The disconnection below is checked in both ways too.
    EXPECT_TRUE(producer->fHooks.WaitForEntry(id_text("Connected", in->ID())));
    ASSERT_EQ(jack_disconnect(fExternal.Client(), (client + ":Velvane OUT").c_str(), "external:in"),
              0);
    EXPECT_TRUE(
        watcher->fNotifications.WaitForEntry(id_text("disconnected", producer->ID(), in->ID())));
    EXPECT_TRUE(producer->fHooks.WaitForEntry(id_text("Disconnected", in->ID())));

    ASSERT_EQ(jack_port_unregister(fExternal.Client(), extra), 0);
    EXPECT_TRUE(watcher->fNotifications.WaitForEntry(id_text("unregistered", id) + " producer"));
    // The reference from find_remote() keeps the object alive after its port is gone; it just
    // stops being valid. It still has to be released.
    EXPECT_FALSE(remote->IsValid());

    BMidiRoster::StopWatching();
    // Quit() needs the looper locked, and it also deletes the looper, so the watcher is neither
    // released nor deleted here.
    if (watcher->Lock())
        watcher->Quit();
    remote->Release();
    out->Release();
    in->Release();
    consumer->Release();
    producer->Release();
}

} // namespace

namespace {

TEST_F(MidiJackTest, LocalEndpointsConnectThroughTheGraph)
{
    BMidiLocalProducer* producer = new BMidiLocalProducer("Velvane OUT");
    RawConsumer* consumer = new RawConsumer("Velvane IN");
    ASSERT_EQ(producer->Register(), B_OK);
    ASSERT_EQ(consumer->Register(), B_OK);
    ASSERT_EQ(producer->Connect(consumer), B_OK);
    std::string client = program_invocation_short_name;
    // Other programs see the connection in the graph.
    EXPECT_TRUE(jack_port_connected_to(
        jack_port_by_name(fExternal.Client(), (client + ":Velvane OUT").c_str()),
        (client + ":Velvane IN").c_str()));

    // Neither Prime function fits, since both ends belong to this process: the producer sends and
    // the local consumer's raw list tells when a byte got through.
    for (int i = 0; i < 100; i++) {
        producer->SpraySystemRealTime(0xFE);
        if (consumer->fRaw.WaitForEntry("FE", 50000))
            break;
    }
    snooze(50000);
    consumer->fRaw.Take();
    consumer->fEvents.Take();

    // Bytes come once, through the port; a tempo change, which has no wire form, directly.
    producer->SprayNoteOn(0, 60, 100);
    producer->SprayTempoChange(99);
    EXPECT_TRUE(consumer->fEvents.WaitForEntry("TempoChange 99 @0"));
    EXPECT_EQ(consumer->fRaw.WaitFor(1), std::vector<std::string>{"90 3C 64"});
    // Time for a second copy to arrive. If the bytes were delivered directly as well as through
    // the port, the list below would hold two entries.
    snooze(50000);
    EXPECT_EQ(consumer->fRaw.Take(), std::vector<std::string>{"90 3C 64"});

    EXPECT_EQ(producer->Disconnect(consumer), B_OK);
    consumer->Release();
    producer->Release();
}

// A stand-in for the drawing kit's PNG conversions: "PNG", the size, then the pixels.
bool fake_encode(const uint8* pixels, int32 size, int32 pngSize, std::string* png)
{
    *png = "PNG" + std::to_string(pngSize) + ":";
    // Appended with an explicit length, as pixels may be zero. A 16 by 16 icon gives "PNG16:" and
    // 256 bytes, 262 in all. The PNG size goes into the header alone; nothing is scaled.
    png->append(reinterpret_cast<const char*>(pixels), size * size);
    return true;
}

bool fake_decode(const void* data, size_t length, int32 size, uint8* pixels)
{
    std::string png(static_cast<const char*>(data), length);
    // The first colon is the one after the size. Pixels may hold the same byte value, but they
    // come later.
    size_t colon = png.find(':');
    // The number of bytes after the colon must match the size asked for, so the 1024 pixels of a
    // large icon are refused when a 16 by 16 one is wanted. This also keeps the copy below within
    // bounds.
    if (png.compare(0, 3, "PNG") != 0 || colon == std::string::npos ||
        png.size() - colon - 1 != size_t(size * size))
        return false;
    memcpy(pixels, png.data() + colon + 1, size * size);
    return true;
}

std::string property_of(jack_port_t* port, const char* key)
{
    char* value = NULL;
    char* type = NULL;
    std::string text;
    std::lock_guard<std::mutex> metadata(BPrivate::JackMidiService::MetadataLock());
    // A property that is missing gives an empty text. Otherwise the type and the value are joined
    // by a space, so that one comparison covers both.
    if (jack_get_property(jack_port_uuid(port), key, &value, &type) == 0 && value != NULL)
        text = std::string(type != NULL ? type : "") + " " + value;
    jack_free(value);
    jack_free(type);
    return text;
}

TEST_F(MidiJackTest, IconsTravelAsPortMetadata)
{
    // Installed before the endpoint is registered, because the icons are expected on the port as
    // soon as Register() returns.
    BPrivate::set_midi_icon_codec({fake_encode, fake_decode});
    uint8 large[32 * 32];
    uint8 mini[16 * 16];
    // The two patterns differ, so a mix-up of the icons would show. The large one does not repeat
    // from row to row, and the small one runs from 255 down to 56 and then starts over.
    for (int i = 0; i < 32 * 32; i++)
        large[i] = i % 251;
    for (int i = 0; i < 16 * 16; i++)
        mini[i] = 255 - i % 200;
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("Velvane IN");
    BMessage properties;
    properties.AddData("be:large_icon", B_LARGE_ICON_TYPE, large, sizeof(large));
    properties.AddData("be:mini_icon", B_MINI_ICON_TYPE, mini, sizeof(mini));
    ASSERT_EQ(consumer->SetProperties(&properties), B_OK);
    ASSERT_EQ(consumer->Register(), B_OK);

    std::string client = program_invocation_short_name;
    jack_port_t* port = jack_port_by_name(fExternal.Client(), (client + ":Velvane IN").c_str());
    ASSERT_NE(port, nullptr);
    std::string expected;
    // The large icon is expected at twice its size, 32 pixels encoded as 64, while the small one
    // below stays at 16.
    fake_encode(large, 32, 64, &expected);
    EXPECT_EQ(property_of(port, JACK_METADATA_ICON_LARGE),
              "image/png;base64 " + BPrivate::encode_base64(expected));
    fake_encode(mini, 16, 16, &expected);
    EXPECT_EQ(property_of(port, JACK_METADATA_ICON_SMALL),
              "image/png;base64 " + BPrivate::encode_base64(expected));

    // Another program's icon shows in its endpoint's properties.
    Watcher* watcher = new Watcher;
    watcher->Run();
    BMidiRoster::StartWatching(new BMessenger(watcher));
    BMidiProducer* out = find_remote<BMidiProducer>("out");
    ASSERT_NE(out, nullptr);
    jack_port_t* foreign = jack_port_by_name(fExternal.Client(), "external:out");
    std::string png;
    fake_encode(mini, 16, 16, &png);
    // A unique_lock, so that it can be let go before the wait below and taken again for the
    // cleanup. Waiting with the mutex held could keep the service from reading the property that
    // the test waits for.
    std::unique_lock<std::mutex> metadata(BPrivate::JackMidiService::MetadataLock());
    ASSERT_EQ(jack_set_property(fExternal.Client(), jack_port_uuid(foreign),
                                JACK_METADATA_ICON_SMALL, BPrivate::encode_base64(png).c_str(),
                                "image/png;base64"),
              0);
    metadata.unlock();
    EXPECT_TRUE(watcher->fNotifications.WaitForEntry(id_text("properties", out->ID()) + " -"));
    BMessage remote;
    ASSERT_EQ(out->GetProperties(&remote), B_OK);
    const void* data;
    ssize_t length;
    // The icon has come back through base64 and fake_decode(), so the bytes must equal the
    // original pixels.
    ASSERT_EQ(remote.FindData("be:mini_icon", B_MINI_ICON_TYPE, &data, &length), B_OK);
    ASSERT_EQ(length, ssize_t(sizeof(mini)));
    EXPECT_EQ(memcmp(data, mini, sizeof(mini)), 0);

    metadata.lock();
    // The external port lives on after this test, and its icon would otherwise show up in later
    // ones.
    jack_remove_property(fExternal.Client(), jack_port_uuid(foreign), JACK_METADATA_ICON_SMALL);
    metadata.unlock();
    BMidiRoster::StopWatching();
    if (watcher->Lock())
        watcher->Quit();
    out->Release();
    consumer->Release();
    // Takes the fake conversions out again, since the codec is set for the whole process.
    BPrivate::set_midi_icon_codec({nullptr, nullptr});
}

// A window's pair (a producer and a consumer registered one after the other) is one port
// group in patchbays; a second pair of the same names is a group of its own, and a lone
// endpoint joins none.
TEST_F(MidiJackTest, EachInputOutputPairIsAPortGroup)
{
    std::string client = program_invocation_short_name;
    // Looks the port up under its name in JACK, with the number if it has one, not under the
    // endpoint's name.
    auto port = [&](const char* name) {
        return jack_port_by_name(fExternal.Client(), (client + ":" + name).c_str());
    };
    BMidiLocalProducer* out1 = new BMidiLocalProducer("Mixer OUT");
    BMidiLocalConsumer* in1 = new BMidiLocalConsumer("Mixer IN");
    BMidiLocalProducer* out2 = new BMidiLocalProducer("Mixer OUT");
    BMidiLocalConsumer* in2 = new BMidiLocalConsumer("Mixer IN");
    BMidiLocalConsumer* lone = new BMidiLocalConsumer("Lone IN");
    // The order of registration is what the test is about: each producer is followed by its
    // consumer, and the last consumer has no producer of its own.
    ASSERT_EQ(out1->Register(), B_OK);
    ASSERT_EQ(in1->Register(), B_OK);
    ASSERT_EQ(out2->Register(), B_OK);
    ASSERT_EQ(in2->Register(), B_OK);
    ASSERT_EQ(lone->Register(), B_OK);

    EXPECT_EQ(property_of(port("Mixer OUT"), JACK_METADATA_PORT_GROUP), "text/plain Mixer");
    EXPECT_EQ(property_of(port("Mixer IN"), JACK_METADATA_PORT_GROUP), "text/plain Mixer");
    // The number goes to the group as well. Without it all four ports would share the group
    // "Mixer", and a patchbay could not tell the two windows apart.
    EXPECT_EQ(property_of(port("Mixer OUT 2"), JACK_METADATA_PORT_GROUP), "text/plain Mixer 2");
    EXPECT_EQ(property_of(port("Mixer IN 2"), JACK_METADATA_PORT_GROUP), "text/plain Mixer 2");
    // property_of() gives an empty text when the port has no such property.
    EXPECT_EQ(property_of(port("Lone IN"), JACK_METADATA_PORT_GROUP), "");

    // The pointers have different types, so the list names their common base to let one loop
    // release them.
    for (BMidiEndpoint* endpoint :
         std::initializer_list<BMidiEndpoint*>{out1, in1, out2, in2, lone})
        endpoint->Release();
}

} // namespace

namespace {

TEST_F(MidiJackTest, EventsThatFindTheQueueFullAreReported)
{
    BMidiLocalProducer* producer = new BMidiLocalProducer("Velvane OUT");
    ASSERT_EQ(producer->Register(), B_OK);
    // In place before the first event is sprayed, so that an early report is caught as well.
    StderrTap errors;
    // Far more than the queue holds, with stamps that hold it up.
    for (int i = 0; i < 150000; i++)
        producer->SprayNoteOn(0, 60, 100, system_time() + 10000000);
    // The producer does not learn of the loss from its calls here: the test finds it in the
    // message on stderr.
    EXPECT_TRUE(errors.WaitFor("outgoing events lost")) << errors.Text();
    producer->Release();
}

} // namespace

namespace {

TEST_F(MidiJackTest, TemporaryProducerReachesAForeignConsumer)
{
    BMidiConsumer* external = find_remote<BMidiConsumer>("in");
    ASSERT_NE(external, nullptr);
    // Made without a name and never registered. Connecting it is enough to give it a port,
    // although the roster does not list it.
    BMidiLocalProducer* temporary = new BMidiLocalProducer();
    ASSERT_EQ(temporary->Connect(external), B_OK);
    EXPECT_FALSE(temporary->IsRegistered());
    // Looked up by its own ID while it is connected, and still not found.
    EXPECT_EQ(BMidiRoster::FindProducer(temporary->ID()), nullptr);
    PrimeOutput(temporary);
    uint8 body[] = {0x7E, 0x7F, 0x09, 0x01};
    temporary->SpraySystemExclusive(body, sizeof(body));
    std::vector<ExternalClient::Received> received = fExternal.WaitFor(1);
    ASSERT_EQ(received.size(), 1u);
    // The body went in without its frame. Four bytes become six, with 0xF0 in front and 0xF7 at
    // the end.
    EXPECT_EQ(received[0].bytes, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(temporary->Disconnect(external), B_OK);
    temporary->Release();
    // Its port went with it.
    std::string ports = JackServer::Default().Run("jack_lsp");
    // Searches for the client prefix, so this also relies on the other tests having released their
    // endpoints.
    EXPECT_EQ(ports.find(std::string(program_invocation_short_name) + ":"), std::string::npos)
        << ports;
    external->Release();
}

} // namespace

namespace {

// A client whose input takes 480 frames to play what it gets.
void slow_latency(jack_latency_callback_mode_t mode, void* data)
{
    // JACK calls this for each of the two directions, and the capture side is left alone.
    if (mode != JackPlaybackLatency)
        return;
    // The same value as minimum and maximum, so the range leaves no doubt about which latency is
    // meant.
    jack_latency_range_t range = {480, 480};
    jack_port_set_latency_range(static_cast<jack_port_t*>(data), JackPlaybackLatency, &range);
}

TEST_F(MidiJackTest, ForeignConsumersTellTheirLatency)
{
    jack_status_t status;
    jack_client_t* slow = jack_client_open("slow", JackNoStartServer, &status);
    ASSERT_NE(slow, nullptr);
    // Terminal means that the data ends at this port and is not passed on, so the latency set by
    // the callback is the whole of it.
    jack_port_t* in = jack_port_register(slow, "in", JACK_DEFAULT_MIDI_TYPE,
                                         JackPortIsInput | JackPortIsTerminal, 0);
    ASSERT_NE(in, nullptr);
    // Set before activation, with the port as its data, so that it is in place when JACK first
    // works out latencies.
    jack_set_latency_callback(slow, slow_latency, in);
    ASSERT_EQ(jack_activate(slow), 0);

    BMidiConsumer* consumer = NULL;
    bigtime_t deadline = system_time() + kPatience;
    // find_remote() would not do here: the external client also has an input called "in", and the
    // owner's name has to tell the two apart.
    while (consumer == NULL && system_time() < deadline) {
        int32 id = 0;
        while (BMidiConsumer* candidate = BMidiRoster::NextConsumer(&id)) {
            BMessage properties;
            candidate->GetProperties(&properties);
            // The first match keeps its reference. The inner loop still runs to its end, so the
            // condition on NULL makes it release all later candidates.
            if (consumer == NULL && strcmp(candidate->Name(), "in") == 0 &&
                strcmp(properties.GetString("kit:client", ""), "slow") == 0)
                consumer = candidate;
            else
                candidate->Release();
        }
    }
    ASSERT_NE(consumer, nullptr);
    BMidiLocalProducer* producer = new BMidiLocalProducer("Velvane OUT");
    ASSERT_EQ(producer->Register(), B_OK);
    ASSERT_EQ(producer->Connect(consumer), B_OK);
    // 480 frames at 48 kHz.
    for (int i = 0; i < 500 && consumer->Latency() != 10000; i++)
        snooze(10000);
    // 480 frames divided by 48000 per second are 0.01 s, or 10000 microseconds. The loop above
    // allows about 5 s for the value to appear.
    EXPECT_EQ(consumer->Latency(), 10000);
    producer->Release();
    consumer->Release();
    jack_client_close(slow);
}

} // namespace

namespace {

TEST_F(MidiJackTest, OwnChangesAreReportedOnceWhateverTheCallbacksSay)
{
    RecordingProducer* producer = new RecordingProducer("Velvane OUT");
    ASSERT_EQ(producer->Register(), B_OK);
    BMidiConsumer* in = find_remote<BMidiConsumer>("in");
    ASSERT_NE(in, nullptr);
    Watcher* watcher = new Watcher;
    watcher->Run();
    BMidiRoster::StartWatching(new BMessenger(watcher));
    // The first reports tell of endpoints that already exist. They are awaited and thrown away, so
    // the list below starts with the first Connect().
    watcher->fNotifications.WaitForEntry(id_text("registered", producer->ID()) + " producer");
    watcher->fNotifications.Take();

    // JACK's callbacks may tell of each of these changes too, after the roster has already
    // reported them. A second report for one change would make the list longer than expected.
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(producer->Connect(in), B_OK);
        ASSERT_EQ(producer->Disconnect(in), B_OK);
    }
    // A change made by another program comes after the reports of all the ones above.
    std::string client = program_invocation_short_name;
    // Serves as an end mark: once its report is in, any extra report of the earlier changes would
    // stand before it in the list.
    ASSERT_EQ(jack_connect(fExternal.Client(), (client + ":Velvane OUT").c_str(), "external:in"),
              0);
    std::string connected = id_text("connected", producer->ID(), in->ID());
    std::string disconnected = id_text("disconnected", producer->ID(), in->ID());
    std::vector<std::string> expected;
    for (int i = 0; i < 5; i++) {
        expected.push_back(connected);
        expected.push_back(disconnected);
    }
    expected.push_back(connected);
    // Five pairs and the end mark make 11 entries, compared in full and in order.
    EXPECT_EQ(watcher->fNotifications.WaitFor(expected.size()), expected);
    // The hooks follow the same count: six connections and five disconnections.
    std::vector<std::string> hooks = producer->fHooks.WaitFor(11);
    EXPECT_EQ(hooks.size(), 11u);
    EXPECT_TRUE(producer->IsConnected(in));

    BMidiRoster::StopWatching();
    if (watcher->Lock())
        watcher->Quit();
    in->Release();
    producer->Release();
}

TEST_F(MidiJackTest, UndoneConnectionsStayUndoneWhateverRacesThemFromOutside)
{
    SelfGuardingProducer* producer = new SelfGuardingProducer("Velvane OUT");
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("Velvane IN");
    ASSERT_EQ(producer->Register(), B_OK);
    ASSERT_EQ(consumer->Register(), B_OK);
    std::string client = program_invocation_short_name;
    std::string out = client + ":Velvane OUT";
    std::string in = client + ":Velvane IN";
    jack_client_t* other = fExternal.Client();
    jack_port_t* port = jack_port_by_name(other, out.c_str());
    ASSERT_NE(port, nullptr);

    // Another program connects, disconnects and connects again, back to back; whatever the
    // order in which the reports and the undoing meet, the graph ends without the
    // connection and the roster agrees with it.
    for (int round = 0; round < 100; round++) {
        // Each round ends on a connect, and the test does not undo it. The connection can go away
        // only if the producer's side removes it.
        jack_connect(other, out.c_str(), in.c_str());
        jack_disconnect(other, out.c_str(), in.c_str());
        jack_connect(other, out.c_str(), in.c_str());
        // Lets the external client's view of the graph catch up. Otherwise the first look might
        // come before the last connect is visible and end the round too early.
        fExternal.WaitForCycles(2);
        bool graph = true;
        bool roster = true;
        bigtime_t deadline = system_time() + kPatience;
        // Both start as true, so at least one real look is taken. The loop ends when graph and
        // roster agree that the connection is gone, or when the patience runs out.
        while ((graph || roster) && system_time() < deadline) {
            graph = jack_port_connected_to(port, in.c_str()) != 0;
            roster = producer->IsConnected(consumer);
            if (graph || roster)
                snooze(2000);
        }
        // The message tells two cases apart: both sides still have the connection, or JACK has it
        // while the roster believes it gone.
        ASSERT_FALSE(graph) << "round " << round << ": the connection survived"
                            << (roster ? "" : ", and the roster does not know it");
        ASSERT_FALSE(roster) << "round " << round;
    }
    // Stopped while both endpoints still exist, before the releases.
    producer->Stop();
    consumer->Release();
    producer->Release();
}

// A hundred and thirty mixer windows' worth of ports: every one is made, and the last ones
// move events as the first do.
TEST_F(MidiJackTest, PortsBeyondTheFirstTwoHundredAndFiftySixAreMadeAndServed)
{
    std::vector<BMidiLocalProducer*> producers;
    std::vector<RawConsumer*> consumers;
    bool made = true;
    // 130 pairs make 260 ports, four more than 256. The loop stops at the first pair that fails
    // and uses EXPECT, so the ports made up to then are still released below.
    for (int i = 0; i < 130 && made; i++) {
        producers.push_back(new BMidiLocalProducer("many OUT"));
        consumers.push_back(new RawConsumer("many IN"));
        made = producers.back()->Register() == B_OK && consumers.back()->Register() == B_OK;
        EXPECT_TRUE(made) << "window " << i + 1 << " has no ports";
    }
    BMidiConsumer* in = find_remote<BMidiConsumer>("in");
    BMidiProducer* out = find_remote<BMidiProducer>("out");
    // The vectors are not empty even after a failure, as each round adds its pair before it
    // registers it.
    BMidiLocalProducer* lastProducer = producers.back();
    RawConsumer* lastConsumer = consumers.back();
    if (made && in != nullptr && out != nullptr) {
        ASSERT_EQ(lastProducer->Connect(in), B_OK);
        ASSERT_EQ(out->Connect(lastConsumer), B_OK);
        // Both directions are primed before the real events, because each Prime function empties
        // the list that is checked later.
        PrimeOutput(lastProducer);
        PrimeInput(lastConsumer);
        lastProducer->SprayNoteOn(1, 60, 100);
        std::vector<ExternalClient::Received> received = fExternal.WaitFor(1);
        ASSERT_EQ(received.size(), 1u);
        // Channel 1 is in the low half of the status byte: 0x90 with 1 gives 0x91.
        EXPECT_EQ(received[0].bytes, (Bytes{0x91, 60, 100}));
        fExternal.Send({0x92, 61, 90});
        // The raw list is in hexadecimal: 61 and 90 come out as 3D and 5A.
        EXPECT_EQ(lastConsumer->fRaw.WaitFor(1), std::vector<std::string>{"92 3D 5A"});
        lastProducer->Disconnect(in);
        out->Disconnect(lastConsumer);
    }
    // Every port goes again, so that the client ends as light as it began.
    for (BMidiLocalProducer* producer : producers)
        producer->Release();
    for (RawConsumer* consumer : consumers)
        consumer->Release();
    if (in != nullptr)
        in->Release();
    if (out != nullptr)
        out->Release();
}

} // namespace

namespace {

// Passes every event on from its hooks, and says that they are real-time safe: the service
// then runs them inside its process cycle.
class CyclePassThrough : public BMidiLocalConsumer
{
public:
    CyclePassThrough(const char* name, BMidiLocalProducer* out)
        : BMidiLocalConsumer(name), fOut(out)
    {
        // Set in the constructor, so it holds before the endpoint can be registered. The hooks
        // then must not block; here each one does nothing but spray.
        SetRealTimeSafe(true);
    }
    void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override
    {
        // The event's own time is handed on unchanged, which is what lets the output land on the
        // frame of the input. This holds for the other hooks as well.
        fOut->SprayNoteOn(channel, note, velocity, time);
    }
    void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time) override
    {
        fOut->SprayNoteOff(channel, note, velocity, time);
    }
    void ControlChange(uchar channel, uchar number, uchar value, bigtime_t time) override
    {
        fOut->SprayControlChange(channel, number, value, time);
    }
    void SystemExclusive(void* data, size_t length, bigtime_t time) override
    {
        // The hook gets the body without 0xF0 and 0xF7, and the spray function puts them back, so
        // the message leaves as it came.
        fOut->SpraySystemExclusive(data, length, time);
    }
    void SystemRealTime(uchar status, bigtime_t time) override
    {
        fOut->SpraySystemRealTime(status, time);
    }

private:
    // Borrowed: no reference is taken here, so the producer has to outlive this consumer.
    BMidiLocalProducer* fOut;
};

TEST_F(MidiJackTest, RealTimeSafeHooksSprayIntoTheCycleAtTheFramesOfTheirEvents)
{
    ASSERT_TRUE(Sink().Open("sink"));
    BMidiLocalProducer* producer = new BMidiLocalProducer("Cycle OUT");
    CyclePassThrough* consumer = new CyclePassThrough("Cycle IN", producer);
    ASSERT_EQ(producer->Register(), B_OK);
    ASSERT_EQ(consumer->Register(), B_OK);
    std::string client = program_invocation_short_name;
    // The path is external:out, Cycle IN, the hooks, Cycle OUT, sink:in. Both outer links are made
    // by a foreign client, so the roster has to take them over from the graph.
    ASSERT_EQ(jack_connect(fExternal.Client(), "external:out", (client + ":Cycle IN").c_str()), 0);
    ASSERT_EQ(jack_connect(fExternal.Client(), (client + ":Cycle OUT").c_str(), "sink:in"), 0);
    // Sensing bytes have to pass through the whole chain before the first one reaches the sink.
    for (int i = 0; i < 100 && Sink().WaitFor(1, 50000).empty(); i++)
        fExternal.Send({0xFE});
    snooze(50000);
    fExternal.Clear();
    Sink().Clear();

    // The last frame of a cycle, 255 when the buffer has 256 frames.
    jack_nframes_t last = fExternal.BufferSize() - 1;
    Bytes systemExclusive(300, 0x11);
    systemExclusive.front() = 0xF0;
    systemExclusive.back() = 0xF7;
    // If all six are taken up in one cycle of 256 frames, the first five go to frames 0, 17, 18,
    // 100 and 255. That cycle is then full, and the last one goes to frame 3 of the next. So the
    // list covers both edges of a cycle, neighbouring frames, a long message and a change of
    // cycle.
    const std::vector<std::pair<Bytes, jack_nframes_t>> events = {
        {{0x90, 0x3C, 0x64}, 0}, {{0xB3, 0x07, 0x21}, 17},   {{0xF8}, 18},
        {systemExclusive, 100},  {{0x80, 0x3C, 0x40}, last}, {{0x91, 0x40, 0x7F}, 3},
    };
    std::vector<ExternalClient::Received> sent, received;
    WithoutXRuns([&] {
        fExternal.Clear();
        Sink().Clear();
        for (const auto& [bytes, frame] : events)
            fExternal.Send(bytes, frame);
        // Gives the frames at which the events were really written. They can differ from the ones
        // asked for, so they are the measure for what the sink receives.
        sent = fExternal.WaitForSent(events.size());
        received = Sink().WaitFor(events.size());
        bool same = sent.size() == received.size();
        // Both sides use absolute frames of the same server, so equality means that the pass
        // through the hooks added no delay, not even a cycle.
        for (size_t i = 0; same && i < sent.size(); i++)
            same = received[i].bytes == sent[i].bytes && received[i].frame == sent[i].frame;
        return same;
    });
    // Checked first, so that the loop below does not index past the end of either list.
    ASSERT_EQ(sent.size(), events.size());
    ASSERT_EQ(received.size(), events.size());
    for (size_t i = 0; i < events.size(); i++) {
        EXPECT_EQ(received[i].bytes, sent[i].bytes) << i;
        EXPECT_EQ(received[i].frame, sent[i].frame) << i;
    }
    // The consumer goes first, because its hooks spray into the producer.
    consumer->Release();
    producer->Release();
}

} // namespace

namespace {

// Two full port buffers into one input: libjack cannot merge them and says so, on this
// client's process thread, which must stay silent. The line comes later, with a count.
TEST_F(MidiJackTest, LibjackErrorsOnTheProcessThreadAreCountedAndReportedLater)
{
    // An earlier test may have opened the sink already; Open() then returns true and keeps the
    // client.
    ASSERT_TRUE(Sink().Open("sink"));
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("Merge IN");
    ASSERT_EQ(consumer->Register(), B_OK);
    std::string in = std::string(program_invocation_short_name) + ":Merge IN";
    ASSERT_EQ(jack_connect(fExternal.Client(), "external:out", in.c_str()), 0);
    ASSERT_EQ(jack_connect(fExternal.Client(), "sink:out", in.c_str()), 0);
    // The connections take effect in a later cycle. Dumps sent before that would not meet in the
    // input.
    snooze(100000);
    std::string errors;
    {
        StderrTap tap;
        // A hundred dumps of 1000 bytes from each side keep both port buffers filled over several
        // cycles, so that they have to be merged while full.
        Bytes dump(1000, 0x22);
        dump.front() = 0xF0;
        dump.back() = 0xF7;
        for (int i = 0; i < 100; i++) {
            fExternal.Send(dump);
            Sink().Send(dump);
        }
        EXPECT_TRUE(tap.WaitFor("from the real-time thread")) << tap.Text();
        // Copied out while the tap still exists, as the lines are checked after its scope has
        // ended.
        errors = tap.Text();
    }
    size_t start = 0;
    // Goes through complete lines; text after the last line end is not looked at.
    for (size_t end; (end = errors.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = errors.substr(start, end - start);
        // True for lines that begin with "JACK:". Such a line has to be the later report, as any
        // other would mean that a libjack error was printed directly.
        if (line.rfind("JACK:", 0) == 0) {
            EXPECT_NE(line.find("from the real-time thread"), std::string::npos) << line;
        }
    }
    // Both clients are shared with other tests and stay open, so their links are taken away by
    // hand.
    jack_disconnect(fExternal.Client(), "external:out", in.c_str());
    jack_disconnect(fExternal.Client(), "sink:out", in.c_str());
    consumer->Release();
}

} // namespace

namespace {

// Hears what a service started by the test itself reports of other programs' ports.
class PortListener : public BPrivate::MidiServiceListener
{
public:
    int32 NewEndpointID() override { return fNextID++; }
    void RemoteRegistered(int32, bool, const char* name, const BMessage*) override
    {
        fRegistered.Add(name);
    }
    void RemoteUnregistered(int32) override {}
    void RemoteRenamed(int32, const char*) override {}
    void RemotePropertiesChanged(int32, const BMessage&) override {}
    void RemoteLatencyChanged(int32, bigtime_t) override {}
    void ConnectionChanged(int32, int32, bool) override {}
    void ServiceLost() override {}

    std::atomic<int32> fNextID{1000000};
    Waitable fRegistered;
};

} // namespace

// A second start of a running service is refused (it used to replace the running worker's
// std::thread, which ends the process); stopped, the service starts again with a worker that
// hears of the ports that come after.
TEST_F(MidiJackTest, ServiceStartsOnceAtATimeAndAgainAfterItStopped)
{
    PortListener listener;
    BPrivate::JackMidiService service;
    ASSERT_EQ(service.Start(&listener), B_OK);
    EXPECT_EQ(service.Start(&listener), B_NOT_ALLOWED);
    service.Stop();
    ASSERT_EQ(service.Start(&listener), B_OK);
    listener.fRegistered.Take();

    jack_port_t* late =
        jack_port_register(fExternal.Client(), "late", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(listener.fRegistered.WaitForEntry("late"));
    service.Stop();
    jack_port_unregister(fExternal.Client(), late);
}

namespace {

// Holds the first callback of the service it is given until Release(), and tells whether
// that callback ran on to its end.
struct CallbackHold
{
    static void Hook(BPrivate::JackMidiService* service)
    {
        std::unique_lock<std::mutex> lock(sLock);
        if (service != sService || sHeld)
            return;
        sHeld = true;
        sChanged.notify_all();
        sChanged.wait(lock, [] { return sReleased; });
        sCompleted = true;
    }
    static bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(sLock);
        return sChanged.wait_for(lock, std::chrono::seconds(10), [] { return sHeld; });
    }
    static void Release()
    {
        std::lock_guard<std::mutex> guard(sLock);
        sReleased = true;
        sChanged.notify_all();
    }
    static bool Completed()
    {
        std::lock_guard<std::mutex> guard(sLock);
        return sCompleted;
    }

    static inline BPrivate::JackMidiService* sService = nullptr;
    static inline std::mutex sLock;
    static inline std::condition_variable sChanged;
    static inline bool sHeld = false, sReleased = false, sCompleted = false;
};

} // namespace

// libjack ends the client's notification thread by cancelling it wherever it is when the
// client closes: cut off in the allocator or in stdio, it keeps their locks, and the close or
// the process' next allocation waits for ever (seen when the server was stopped while it told
// of the ports it took away). A stop lets the callbacks under way end first.
TEST_F(MidiJackTest, StopLetsTheCallbacksUnderWayEnd)
{
    PortListener listener;
    BPrivate::JackMidiService service;
    ASSERT_EQ(service.Start(&listener), B_OK);
    CallbackHold::sService = &service;
    BPrivate::JackMidiService::SetInsideHook(CallbackHold::Hook);
    jack_port_t* port =
        jack_port_register(fExternal.Client(), "held", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(CallbackHold::WaitHeld());
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        service.Stop();
        stopped.store(true);
    });
    // Held until the stop waits for it (or, without that wait, has closed the client).
    while (service.GateWaits() == 0 && !stopped.load())
        snooze(1000);
    CallbackHold::Release();
    stopper.join();
    BPrivate::JackMidiService::SetInsideHook(nullptr);
    EXPECT_TRUE(CallbackHold::Completed()) << "the callback was cut off";
    EXPECT_EQ(service.GateWaits(), 1u);
    jack_port_unregister(fExternal.Client(), port);
}

namespace {

// Records the notes it gets; the first one holds its thread until the gate opens, so that
// later events wait in its queue meanwhile.
class GatedConsumer : public BMidiLocalConsumer
{
public:
    explicit GatedConsumer(const char* name) : BMidiLocalConsumer(name) {}
    void NoteOn(uchar, uchar note, uchar, bigtime_t) override
    {
        fNotes.Add(std::to_string(note));
        if (note == 1) {
            std::unique_lock<std::mutex> lock(fLock);
            fOpened.wait(lock, [this] { return fOpen; });
        }
    }
    void SystemRealTime(uchar status, bigtime_t) override { fSensed.store(true); }
    void Open()
    {
        std::lock_guard<std::mutex> guard(fLock);
        fOpen = true;
        fOpened.notify_all();
    }

    Waitable fNotes;
    std::atomic<bool> fSensed{false};

private:
    std::mutex fLock;
    std::condition_variable fOpened;
    bool fOpen = false;
};

} // namespace

// A consumer marked real-time safe while events wait in its queue: those the cycle could now
// deliver at once go behind them, not ahead.
TEST_F(MidiJackTest, EventsQueuedBeforeTheMarkGoBeforeThoseOfTheCycle)
{
    std::string client = program_invocation_short_name;
    std::vector<std::string> notes;
    WithoutXRuns([&] {
        GatedConsumer* consumer = new GatedConsumer("Gated IN");
        EXPECT_EQ(consumer->Register(), B_OK);
        EXPECT_EQ(jack_connect(fExternal.Client(), "external:out", (client + ":Gated IN").c_str()),
                  0);
        for (int i = 0; i < 100 && !consumer->fSensed.load(); i++) {
            fExternal.Send({0xFE});
            fExternal.WaitForCycles(2);
        }
        auto send = [&](std::initializer_list<uint8> keys) {
            for (uint8 key : keys)
                fExternal.Send({0x90, key, 0x40});
            fExternal.WaitForSent(keys.size());
            fExternal.WaitForCycles(3);
        };
        send({1});
        consumer->fNotes.WaitForEntry("1");
        send({2, 3, 4});
        consumer->SetRealTimeSafe(true);
        send({5, 6});
        consumer->Open();
        notes = consumer->fNotes.WaitFor(6);
        consumer->Release();
        return notes.size() == 6;
    });
    EXPECT_EQ(notes, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}
