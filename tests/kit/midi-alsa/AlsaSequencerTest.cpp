#include <gtest/gtest.h>

#include <Message.h>
#include <MidiConsumer.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>
#include <OS.h>

#include <algorithm>
#include <alsa/asoundlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "MidiRosterState.h"
#include "RecordingConsumer.h"
#include "SelfGuardingProducer.h"

// The program's client against the real kernel sequencer. ctest runs this inside the test
// machine, which has one; run directly on a machine without one, the test is skipped, saying
// why — except inside the test machine or under CI, where a missing sequencer is a failure.
namespace {

constexpr bigtime_t kPatience = 5000000;
const char* kPeerName = "velvane-test-peer";

void silent(const char*, int, const char*, int, const char*, ...) {}

// Whether a client can be made here; a root on a machine without the sequencer loaded gets it
// from the dummy module when that is at hand.
bool sequencer_opens(std::string* reason)
{
    struct stat info;
    if (stat("/dev/snd/seq", &info) != 0 && geteuid() == 0)
        ChildProcess::Run({"modprobe", "snd-seq-dummy"});
    snd_lib_error_set_handler(silent);
    snd_seq_t* seq = NULL;
    int error = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    snd_lib_error_set_handler(NULL);
    if (error < 0) {
        *reason = std::string("no ALSA sequencer here (") + snd_strerror(error) + ")";
        return false;
    }
    snd_seq_close(seq);
    return true;
}

// Why the sequencer cannot be had here, or "" when it can.
std::string missing_sequencer()
{
    std::string reason;
    return sequencer_opens(&reason) ? "" : reason;
}

// Inside the test machine or under CI a missing sequencer is a failure, not a skip.
bool sequencer_required()
{
    const char* ci = getenv("CI");
    return getenv("VELVANE_VM") != NULL || (ci != NULL && strcmp(ci, "true") == 0);
}

// The roster's client goes once every test has run.
class SequencerEnvironment : public testing::Environment
{
public:
    void TearDown() override { BPrivate::MidiRosterState::Default().Shutdown(); }
};

testing::Environment* const sEnvironment =
    testing::AddGlobalTestEnvironment(new SequencerEnvironment);

bool eventually(const std::function<bool()>& condition)
{
    bigtime_t end = system_time() + kPatience;
    while (!condition()) {
        if (system_time() > end)
            return false;
        snooze(2000);
    }
    return true;
}

// A consumer of this program's that notes the Note On events it gets.
midi_test::RecordingConsumer* note_consumer(const char* name)
{
    midi_test::RecordingConsumer* consumer = new midi_test::RecordingConsumer(name);
    consumer->LeaveOutTimes();
    return consumer;
}

// Another program on the sequencer: one port that reads and writes.
class Peer
{
public:
    Peer()
    {
        snd_seq_open(&fSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        snd_seq_set_client_name(fSeq, kPeerName);
        fPort = snd_seq_create_simple_port(fSeq, "peer port",
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                               SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC |
                                               SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~Peer() { snd_seq_close(fSeq); }

    // This program's client and the port of that name, by asking the sequencer.
    bool FindPort(const char* name, snd_seq_addr_t* address)
    {
        snd_seq_client_info_t* client;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_t* port;
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(fSeq, client) >= 0) {
            if (strcmp(snd_seq_client_info_get_name(client), program_invocation_short_name) != 0)
                continue;
            snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(fSeq, port) >= 0) {
                if (strcmp(snd_seq_port_info_get_name(port), name) == 0) {
                    *address = *snd_seq_port_info_get_addr(port);
                    return true;
                }
            }
        }
        return false;
    }

    void SendNoteOn(int channel, int note, int velocity)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_noteon(&event, channel, note, velocity);
        snd_seq_ev_set_source(&event, fPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_event_output_direct(fSeq, &event);
    }

    // The next note-on that arrives, as channel, note and velocity.
    bool ReceiveNoteOn(int* channel, int* note, int* velocity)
    {
        bigtime_t end = system_time() + kPatience;
        while (system_time() < end) {
            snd_seq_event_t* event = NULL;
            if (snd_seq_event_input(fSeq, &event) >= 0 && event != NULL) {
                if (event->type != SND_SEQ_EVENT_NOTEON)
                    continue;
                *channel = event->data.note.channel;
                *note = event->data.note.note;
                *velocity = event->data.note.velocity;
                return true;
            }
            snooze(2000);
        }
        return false;
    }

    snd_seq_t* fSeq = NULL;
    int fPort = -1;
};

// Follows the sequencer's announcements of clients that come and go.
class AnnouncementWatcher
{
public:
    AnnouncementWatcher()
    {
        snd_seq_open(&fSeq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
        snd_seq_set_client_name(fSeq, "velvane-test-watcher");
        int port = snd_seq_create_simple_port(fSeq, "announcements", SND_SEQ_PORT_CAP_WRITE,
                                              SND_SEQ_PORT_TYPE_APPLICATION);
        snd_seq_connect_from(fSeq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    }
    ~AnnouncementWatcher() { snd_seq_close(fSeq); }
    snd_seq_t* Seq() const { return fSeq; }

    // Whether the client's end is announced within the patience.
    bool WaitForExit(int client)
    {
        bigtime_t end = system_time() + kPatience;
        while (system_time() < end) {
            snd_seq_event_t* event = NULL;
            if (snd_seq_event_input(fSeq, &event) >= 0 && event != NULL) {
                if (event->type == SND_SEQ_EVENT_CLIENT_EXIT && event->data.addr.client == client)
                    return true;
                continue;
            }
            snooze(2000);
        }
        return false;
    }

private:
    snd_seq_t* fSeq = NULL;
};

// The descriptor of this process' sequencer client other than those of `others`.
int own_client_descriptor(const std::vector<snd_seq_t*>& others)
{
    std::vector<int> taken;
    for (snd_seq_t* seq : others) {
        pollfd fds[4];
        int count = snd_seq_poll_descriptors(seq, fds, 4, POLLIN);
        for (int i = 0; i < count; i++)
            taken.push_back(fds[i].fd);
    }
    int found = -1;
    for (int fd = 0; fd < 1024; fd++) {
        char link[64];
        char target[64] = {};
        snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
        if (readlink(link, target, sizeof(target) - 1) < 0 || strcmp(target, "/dev/snd/seq") != 0)
            continue;
        if (std::find(taken.begin(), taken.end(), fd) != taken.end())
            continue;
        if (found >= 0)
            return -1; // more than one: which is the roster's is not known
        found = fd;
    }
    return found;
}

template <class Endpoint>
Endpoint* find_remote(bool producers, const char* name, const char* clientName)
{
    int32 id = 0;
    for (;;) {
        BMidiEndpoint* endpoint = producers
                                      ? static_cast<BMidiEndpoint*>(BMidiRoster::NextProducer(&id))
                                      : BMidiRoster::NextConsumer(&id);
        if (endpoint == NULL)
            return NULL;
        BMessage properties;
        endpoint->GetProperties(&properties);
        const char* client = "";
        properties.FindString("kit:client", &client);
        if (endpoint->IsRemote() && strcmp(endpoint->Name(), name) == 0 &&
            strcmp(client, clientName) == 0)
            return static_cast<Endpoint*>(endpoint);
        endpoint->Release();
    }
}

} // namespace

TEST(AlsaSequencer, TheProgramIsAClientWithItsPortsAndConnections)
{
    std::string reason = missing_sequencer();
    if (!reason.empty()) {
        if (sequencer_required())
            FAIL() << reason;
        GTEST_SKIP() << reason;
    }
    Peer peer;
    ASSERT_GE(peer.fPort, 0);
    setenv("VELVANE_MIDI", "alsa", 1);
    ASSERT_NE(BMidiRoster::MidiRoster(), nullptr);

    // The peer's duplex port is a producer and a consumer, grouped by its client.
    BMidiProducer* peerProducer = NULL;
    BMidiConsumer* peerConsumer = NULL;
    ASSERT_TRUE(eventually([&] {
        if (peerProducer == NULL)
            peerProducer = find_remote<BMidiProducer>(true, "peer port", kPeerName);
        if (peerConsumer == NULL)
            peerConsumer = find_remote<BMidiConsumer>(false, "peer port", kPeerName);
        return peerProducer != NULL && peerConsumer != NULL;
    }));

    BMidiLocalProducer* output = new BMidiLocalProducer("Velvane OUT");
    midi_test::RecordingConsumer* input = note_consumer("Velvane IN");
    ASSERT_EQ(output->Register(), B_OK);
    ASSERT_EQ(input->Register(), B_OK);
    snd_seq_addr_t outputPort, inputPort;
    ASSERT_TRUE(peer.FindPort("Velvane OUT", &outputPort));
    ASSERT_TRUE(peer.FindPort("Velvane IN", &inputPort));

    // A subscription made by another program is a connection, and events pass through it.
    ASSERT_EQ(snd_seq_connect_to(peer.fSeq, peer.fPort, inputPort.client, inputPort.port), 0);
    EXPECT_TRUE(eventually([&] { return peerProducer->IsConnected(input); }));
    peer.SendNoteOn(2, 60, 100);
    EXPECT_TRUE(input->fEvents.WaitForEntry("NoteOn 2 60 100", kPatience));

    // A connection made here is a subscription.
    ASSERT_EQ(output->Connect(peerConsumer), B_OK);
    output->SprayNoteOn(3, 61, 90, system_time());
    int channel = -1, note = -1, velocity = -1;
    ASSERT_TRUE(peer.ReceiveNoteOn(&channel, &note, &velocity));
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(note, 61);
    EXPECT_EQ(velocity, 90);

    EXPECT_EQ(output->Disconnect(peerConsumer), B_OK);
    snd_seq_disconnect_to(peer.fSeq, peer.fPort, inputPort.client, inputPort.port);
    EXPECT_TRUE(eventually([&] { return !peerProducer->IsConnected(input); }));

    peerProducer->Release();
    peerConsumer->Release();
    output->Release();
    input->Release();
}

// Another program subscribes this program's output to its own input, unsubscribes and
// subscribes again, back to back: whatever the order in which the announcements and the
// undoing meet, the sequencer ends without the subscription and the roster agrees with it.
TEST(AlsaSequencer, UndoneConnectionsStayUndoneWhateverRacesThemFromOutside)
{
    std::string reason = missing_sequencer();
    if (!reason.empty()) {
        if (sequencer_required())
            FAIL() << reason;
        GTEST_SKIP() << reason;
    }
    Peer peer;
    setenv("VELVANE_MIDI", "alsa", 1);
    ASSERT_NE(BMidiRoster::MidiRoster(), nullptr);
    midi_test::SelfGuardingProducer* output = new midi_test::SelfGuardingProducer("Guarded OUT");
    BMidiLocalConsumer* input = new BMidiLocalConsumer("Guarded IN");
    ASSERT_EQ(output->Register(), B_OK);
    ASSERT_EQ(input->Register(), B_OK);
    snd_seq_addr_t outputPort, inputPort;
    ASSERT_TRUE(peer.FindPort("Guarded OUT", &outputPort));
    ASSERT_TRUE(peer.FindPort("Guarded IN", &inputPort));
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_port_subscribe_set_sender(subscription, &outputPort);
    snd_seq_port_subscribe_set_dest(subscription, &inputPort);

    for (int round = 0; round < 100; round++) {
        snd_seq_subscribe_port(peer.fSeq, subscription);
        snd_seq_unsubscribe_port(peer.fSeq, subscription);
        snd_seq_subscribe_port(peer.fSeq, subscription);
        bool subscribed = true;
        bool recorded = true;
        EXPECT_TRUE(eventually([&] {
            subscribed = snd_seq_get_port_subscription(peer.fSeq, subscription) == 0;
            recorded = output->IsConnected(input);
            return !subscribed && !recorded;
        }));
        ASSERT_FALSE(subscribed) << "round " << round << ": the subscription survived"
                                 << (recorded ? "" : ", and the roster does not know it");
        ASSERT_FALSE(recorded) << "round " << round;
    }
    output->Stop();
    input->Release();
    output->Release();
}

// The program's client goes from under it: its descriptor hangs up, as when the sequencer's
// device is gone. The roster takes the service away and opens the sequencer again, the same
// endpoint objects are ports of the new client under their names, the other programs' ports
// are known again, and events pass both ways on connections made anew.
TEST(AlsaSequencer, LostClientIsMadeAgainWithTheSamePorts)
{
    std::string reason = missing_sequencer();
    if (!reason.empty()) {
        if (sequencer_required())
            FAIL() << reason;
        GTEST_SKIP() << reason;
    }
    Peer peer;
    AnnouncementWatcher watcher;
    setenv("VELVANE_MIDI", "alsa", 1);
    ASSERT_NE(BMidiRoster::MidiRoster(), nullptr);
    BMidiLocalProducer* output = new BMidiLocalProducer("Lost OUT");
    midi_test::RecordingConsumer* input = note_consumer("Lost IN");
    ASSERT_EQ(output->Register(), B_OK);
    ASSERT_EQ(input->Register(), B_OK);
    snd_seq_addr_t outputPort, inputPort;
    ASSERT_TRUE(peer.FindPort("Lost OUT", &outputPort));
    BMidiProducer* peerProducer = NULL;
    BMidiConsumer* peerConsumer = NULL;
    ASSERT_TRUE(eventually([&] {
        if (peerProducer == NULL)
            peerProducer = find_remote<BMidiProducer>(true, "peer port", kPeerName);
        if (peerConsumer == NULL)
            peerConsumer = find_remote<BMidiConsumer>(false, "peer port", kPeerName);
        return peerProducer != NULL && peerConsumer != NULL;
    }));
    int32 oldIDs[] = {peerProducer->ID(), peerConsumer->ID()};
    peerProducer->Release();
    peerConsumer->Release();
    peerProducer = NULL;
    peerConsumer = NULL;

    int descriptor = own_client_descriptor({peer.fSeq, watcher.Seq()});
    ASSERT_GE(descriptor, 0) << "the roster's sequencer client is not found";
    int hungUp[2];
    ASSERT_EQ(pipe(hungUp), 0);
    close(hungUp[1]);
    ASSERT_EQ(dup2(hungUp[0], descriptor), descriptor);
    close(hungUp[0]);
    ASSERT_TRUE(watcher.WaitForExit(outputPort.client)) << "the lost client stayed";

    ASSERT_TRUE(eventually([&] {
        return peer.FindPort("Lost OUT", &outputPort) && peer.FindPort("Lost IN", &inputPort);
    })) << "the ports did not come back";
    EXPECT_TRUE(output->IsValid());
    EXPECT_TRUE(input->IsValid());
    // The old service's endpoints for the peer go, and new ones come.
    auto known_again = [&](BMidiEndpoint*& endpoint, bool producer) {
        if (endpoint != NULL && endpoint->ID() != oldIDs[0] && endpoint->ID() != oldIDs[1])
            return true;
        if (endpoint != NULL)
            endpoint->Release();
        endpoint = producer ? static_cast<BMidiEndpoint*>(
                                  find_remote<BMidiProducer>(true, "peer port", kPeerName))
                            : find_remote<BMidiConsumer>(false, "peer port", kPeerName);
        return false;
    };
    BMidiEndpoint* producerAgain = NULL;
    BMidiEndpoint* consumerAgain = NULL;
    ASSERT_TRUE(eventually([&] {
        bool producerKnown = known_again(producerAgain, true);
        return known_again(consumerAgain, false) && producerKnown;
    })) << "the peer's port is not known again";
    peerProducer = static_cast<BMidiProducer*>(producerAgain);
    peerConsumer = static_cast<BMidiConsumer*>(consumerAgain);

    ASSERT_EQ(snd_seq_connect_to(peer.fSeq, peer.fPort, inputPort.client, inputPort.port), 0);
    EXPECT_TRUE(eventually([&] { return peerProducer->IsConnected(input); }));
    peer.SendNoteOn(4, 62, 80);
    EXPECT_TRUE(input->fEvents.WaitForEntry("NoteOn 4 62 80", kPatience));
    ASSERT_EQ(output->Connect(peerConsumer), B_OK);
    output->SprayNoteOn(5, 63, 70, system_time());
    int channel = -1, note = -1, velocity = -1;
    ASSERT_TRUE(peer.ReceiveNoteOn(&channel, &note, &velocity));
    EXPECT_EQ(channel * 1000000 + note * 1000 + velocity, 5063070);

    output->Disconnect(peerConsumer);
    peerProducer->Release();
    peerConsumer->Release();
    output->Release();
    input->Release();
}
