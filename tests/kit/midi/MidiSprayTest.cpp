#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <MidiDirectScope.h>
#include <MidiRoster.h>

#include "MidiTestSupport.h"

using namespace midi_test;

namespace {

struct UseLocalService
{
    UseLocalService() { setenv("VELVANE_MIDI", "local", 1); }
} sUseLocalService;

class MidiSprayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fProducer = new BMidiLocalProducer("out");
        fConsumer = new RecordingConsumer("in");
        ASSERT_EQ(fProducer->Connect(fConsumer), B_OK);
    }
    void TearDown() override
    {
        if (fConsumer != NULL)
            fConsumer->Release();
        fProducer->Release();
    }

    BMidiLocalProducer* fProducer;
    RecordingConsumer* fConsumer;
};

struct SprayCase
{
    const char* what;
    std::function<void(BMidiLocalProducer*)> spray;
    const char* expected;
};

uint8 kBody[] = {0x7E, 0x7F, 0x09, 0x01};
uint8 kRunning[] = {0x90, 0x3C, 0x40, 0x3E, 0x00};

const SprayCase kSprays[] = {
    {"note off", [](auto p) { p->SprayNoteOff(1, 60, 64, 1000); }, "NoteOff 1 60 64 @1000"},
    {"note on", [](auto p) { p->SprayNoteOn(15, 127, 1, 1001); }, "NoteOn 15 127 1 @1001"},
    {"note on at velocity 0", [](auto p) { p->SprayNoteOn(2, 60, 0, 7); }, "NoteOn 2 60 0 @7"},
    {"key pressure", [](auto p) { p->SprayKeyPressure(3, 61, 20, 1002); },
     "KeyPressure 3 61 20 @1002"},
    {"control change", [](auto p) { p->SprayControlChange(4, 7, 100, 1003); },
     "ControlChange 4 7 100 @1003"},
    {"program change", [](auto p) { p->SprayProgramChange(5, 33, 1004); },
     "ProgramChange 5 33 @1004"},
    {"channel pressure", [](auto p) { p->SprayChannelPressure(6, 90, 1005); },
     "ChannelPressure 6 90 @1005"},
    {"pitch bend", [](auto p) { p->SprayPitchBend(7, 0, 64, 1006); }, "PitchBend 7 0 64 @1006"},
    {"system exclusive", [](auto p) { p->SpraySystemExclusive(kBody, sizeof(kBody), 1007); },
     "SystemExclusive 7E 7F 09 01 @1007"},
    {"song position", [](auto p) { p->SpraySystemCommon(0xF2, 1, 2, 1008); },
     "SystemCommon F2 1 2 @1008"},
    {"song select", [](auto p) { p->SpraySystemCommon(0xF3, 9, 99, 1009); },
     "SystemCommon F3 9 0 @1009"},
    {"tune request", [](auto p) { p->SpraySystemCommon(0xF6, 5, 5, 1010); },
     "SystemCommon F6 0 0 @1010"},
    {"clock", [](auto p) { p->SpraySystemRealTime(0xF8, 1011); }, "SystemRealTime F8 @1011"},
    {"tempo", [](auto p) { p->SprayTempoChange(140, 1012); }, "TempoChange 140 @1012"},
    {"all notes off", [](auto p) { p->SprayAllNotesOff(true, 1013); }, "AllNotesOff 1 @1013"},
    {"raw data", [](auto p) { p->SprayData(kRunning, 3, true, 1014); }, "NoteOn 0 60 64 @1014"},
};

TEST_F(MidiSprayTest, EverySprayReachesItsHookWithItsTimeStamp)
{
    for (const SprayCase& c : kSprays) {
        c.spray(fProducer);
        EXPECT_EQ(fConsumer->fEvents.WaitFor(1), std::vector<std::string>{c.expected}) << c.what;
        fConsumer->fEvents.Take();
    }
}

TEST_F(MidiSprayTest, RawDataKeepsRunningStatusAcrossCalls)
{
    fProducer->SprayData(kRunning, 3, false, 5);
    fProducer->SprayData(kRunning + 3, 2, false, 6);
    EXPECT_EQ(fConsumer->fEvents.WaitFor(2),
              (std::vector<std::string>{"NoteOn 0 60 64 @5", "NoteOn 0 62 0 @6"}));
}

TEST_F(MidiSprayTest, EventsArriveInOrderAndNotBeforeTheirTime)
{
    bigtime_t start = system_time();
    fProducer->SprayNoteOn(0, 1, 1, start + 20000);
    fProducer->SprayNoteOn(0, 2, 2, start + 10000);
    fProducer->SprayNoteOn(0, 3, 3, start + 10000);
    std::vector<std::string> events = fConsumer->fEvents.WaitFor(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].substr(0, 10), "NoteOn 0 2");
    EXPECT_EQ(events[1].substr(0, 10), "NoteOn 0 3");
    EXPECT_EQ(events[2].substr(0, 10), "NoteOn 0 1");
    EXPECT_GE(system_time(), start + 20000);
}

TEST_F(MidiSprayTest, EachConnectedConsumerGetsOneCopy)
{
    RecordingConsumer* second = new RecordingConsumer("second");
    ASSERT_EQ(fProducer->Connect(second), B_OK);
    fProducer->SprayControlChange(0, 1, 2, 3);
    ASSERT_EQ(fProducer->Disconnect(second), B_OK);
    fProducer->SprayControlChange(0, 4, 5, 6);
    EXPECT_EQ(fConsumer->fEvents.WaitFor(2),
              (std::vector<std::string>{"ControlChange 0 1 2 @3", "ControlChange 0 4 5 @6"}));
    EXPECT_EQ(second->fEvents.WaitFor(1), (std::vector<std::string>{"ControlChange 0 1 2 @3"}));
    second->Release();
}

TEST_F(MidiSprayTest, TemporaryUnnamedProducerReachesARegisteredConsumer)
{
    fConsumer->Register();
    std::atomic<bool> deleted(false);
    RecordingProducer* temporary = new RecordingProducer(NULL, &deleted);
    EXPECT_STREQ(temporary->Name(), "");
    EXPECT_FALSE(temporary->IsRegistered());
    EXPECT_EQ(BMidiRoster::FindProducer(temporary->ID()), nullptr);
    ASSERT_EQ(temporary->Connect(fConsumer), B_OK);
    temporary->SpraySystemExclusive(kBody, sizeof(kBody), 42);
    EXPECT_EQ(fConsumer->fEvents.WaitFor(1),
              (std::vector<std::string>{"SystemExclusive 7E 7F 09 01 @42"}));
    ASSERT_EQ(temporary->Disconnect(fConsumer), B_OK);
    temporary->Release();
    EXPECT_TRUE(deleted.load());
}

TEST_F(MidiSprayTest, TimeoutRunsOnceOnTheConsumersThread)
{
    static char kTag[] = "tick";
    fConsumer->SetTimeout(system_time() + 2000, kTag);
    EXPECT_EQ(fConsumer->fEvents.WaitFor(1), std::vector<std::string>{"Timeout tick"});
}

// A consumer that releases itself from its own hook: it goes once the hook has returned.
class SelfReleasingConsumer : public RecordingConsumer
{
public:
    using RecordingConsumer::RecordingConsumer;
    void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override { Release(); }
};

TEST_F(MidiSprayTest, ConsumerMayReleaseItselfFromAHook)
{
    std::atomic<bool> deleted(false);
    SelfReleasingConsumer* consumer = new SelfReleasingConsumer("self", &deleted);
    ASSERT_EQ(fProducer->Connect(consumer), B_OK);
    fProducer->SprayNoteOn(0, 60, 1, 0);
    for (int i = 0; i < 5000 && !deleted.load(); i++)
        snooze(1000);
    EXPECT_TRUE(deleted.load());
    // Only the fixture's consumer is left.
    std::unique_ptr<BList> connections(fProducer->Connections());
    ASSERT_EQ(connections->CountItems(), 1);
    EXPECT_EQ(connections->ItemAt(0), fConsumer);
    fConsumer->Release();
}

TEST_F(MidiSprayTest, SprayingFromSeveralThreadsWhileConsumersComeAndGo)
{
    std::atomic<bool> stop(false);
    std::vector<std::thread> sprayers;
    for (int t = 0; t < 3; t++) {
        sprayers.emplace_back([&, t] {
            while (!stop.load())
                fProducer->SprayNoteOn(t, 60, 100, 0);
        });
    }
    for (int i = 0; i < 50; i++) {
        RecordingConsumer* consumer = new RecordingConsumer("short-lived");
        fProducer->Connect(consumer);
        snooze(200);
        consumer->Release();
    }
    stop.store(true);
    for (std::thread& sprayer : sprayers)
        sprayer.join();
    EXPECT_FALSE(fConsumer->fEvents.WaitFor(1).empty());
}

} // namespace

// A real-time-safe consumer has a parser for the service's thread that delivers to it directly
// and another for its own thread: a System Exclusive message arriving in pieces on the direct
// path is not cut by a message that reaches the consumer's own thread meanwhile.
TEST_F(MidiSprayTest, DirectDeliveriesAndTheConsumersThreadParseApart)
{
    fConsumer->SetRealTimeSafe(true);
    auto direct = [this](std::vector<uint8> bytes) {
        std::thread([&] {
            BPrivate::MidiDirectScope scope(false);
            fConsumer->Data(bytes.data(), bytes.size(), false, 7);
        }).join();
    };
    direct({0xF0, 0x01, 0x02});
    fProducer->SprayNoteOn(1, 60, 100, 5);
    ASSERT_EQ(fConsumer->fEvents.WaitFor(1), std::vector<std::string>{"NoteOn 1 60 100 @5"});
    direct({0x03, 0xF7});
    EXPECT_EQ(fConsumer->fEvents.WaitFor(2),
              (std::vector<std::string>{"NoteOn 1 60 100 @5", "SystemExclusive 01 02 03 @7"}));
}

namespace {

// Whether the thread of this process with that name is asleep (state S), as a consumer is once
// it waits for its next event.
bool ThreadAsleep(const std::string& name)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return false;
    bool asleep = false;
    while (dirent* task = readdir(tasks)) {
        std::string folder = std::string("/proc/self/task/") + task->d_name;
        std::string comm, stat;
        std::getline(std::ifstream(folder + "/comm"), comm);
        std::getline(std::ifstream(folder + "/stat"), stat);
        size_t end = stat.rfind(')');
        if (comm == name && end != std::string::npos && end + 2 < stat.size())
            asleep = stat[end + 2] == 'S';
    }
    closedir(tasks);
    return asleep;
}

} // namespace

// A consumer asleep until an event far ahead is woken by one due now, which then arrives at
// once instead of when the far one is due.
TEST_F(MidiSprayTest, AnEventDueNowWakesAConsumerWaitingForALaterOne)
{
    RecordingConsumer* sleeper = new RecordingConsumer("sleeper");
    ASSERT_EQ(fProducer->Connect(sleeper), B_OK);
    fProducer->SprayNoteOn(0, 1, 1, system_time() + 3600000000LL);
    // Once this one is handled, the consumer knows of the far one and sleeps until it.
    fProducer->SprayNoteOn(0, 3, 3, 5);
    ASSERT_EQ(sleeper->fEvents.WaitFor(1), std::vector<std::string>{"NoteOn 0 3 3 @5"});
    bool asleep = false;
    for (int i = 0; i < 2000 && !(asleep = ThreadAsleep("sleeper")); i++)
        snooze(1000);
    ASSERT_TRUE(asleep);
    fProducer->SprayNoteOn(0, 2, 2, 7);
    EXPECT_EQ(sleeper->fEvents.WaitFor(2),
              (std::vector<std::string>{"NoteOn 0 3 3 @5", "NoteOn 0 2 2 @7"}));
    ASSERT_EQ(fProducer->Disconnect(sleeper), B_OK);
    sleeper->Release();
}
