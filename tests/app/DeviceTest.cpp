#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <MessageQueue.h>
#include <MidiRoster.h>

#include <gtest/gtest.h>

#include <MidiDirectScope.h>
#include <MidiProducerCore.h>
#include <MidiRosterState.h>
#include <service/local/LocalMidiService.h>

#include "EngineFixture.h"
#include "TarvoConsumer.h"
#include "TarvoProducer.h"
#include "constants.h"

using Events = std::vector<std::string>;

class DeviceTest : public ::testing::Test, public EngineFixture
{
};

TEST_F(DeviceTest, MutedChannelDropsOnlySoundingNoteOns)
{
    fDevice->State().SetMuted(2, true);
    Events dropped = PassExpectingDrop({0x92, 60, 100});
    EXPECT_TRUE(dropped.empty()) << dropped.front();

    struct Case
    {
        std::vector<uchar> bytes;
        const char* out;
    } cases[] = {
        {{0x92, 60, 0}, "NoteOn 2 60 0"},
        {{0x82, 60, 64}, "NoteOff 2 60 64"},
        {{0xA2, 60, 10}, "KeyPressure 2 60 10"},
        {{0xB2, 7, 90}, "CC 2 7 90"},
        {{0xC2, 5}, "Program 2 5"},
        {{0xD2, 33}, "ChannelPressure 2 33"},
        {{0xE2, 0, 64}, "PitchBend 2 0 64"},
        {{0x93, 60, 100}, "NoteOn 3 60 100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pass(c.bytes, 1), Events{c.out});
}

TEST_F(DeviceTest, ForwardsWithTheEventsOwnTimeStamp)
{
    bigtime_t stamp = system_time() - 5000;
    uchar bytes[] = {0x90, 64, 1};
    fFeed->SprayData(bytes, sizeof(bytes), true, stamp);
    EXPECT_EQ(fOut->WaitFor(1), Events{"NoteOn 0 64 1"});
    EXPECT_EQ(fOut->LastTime(), stamp);
}

TEST_F(DeviceTest, RecordsControllersAndNotifiesOnlyTheCurrentOne)
{
    // The consumer records after it forwards: the marker that follows tells that it has.
    // The other controllers come on channels of their own, below the shown one's: the
    // notifier folds a channel's changes into one message and posts the channels upwards,
    // so a notification for any of them would arrive first.
    EXPECT_EQ(PassExpectingDrop({0xB1, 91, 55}), Events{"CC 1 91 55"});
    EXPECT_EQ(fDevice->State().Value(91, 1), 55);
    EXPECT_EQ(PassExpectingDrop({0xB2, 10, 20}), Events{"CC 2 10 20"});
    EXPECT_EQ(PassExpectingDrop({0xB3, 7, 80}), Events{"CC 3 7 80"});
    EXPECT_EQ(fDevice->State().Value(7, 3), 80);
    EXPECT_EQ(fTarget->WaitFor(1), (std::vector<Notification>{{3, false, 0}}));
    EXPECT_TRUE(fTarget->Taken().empty());
}

TEST_F(DeviceTest, EverySixResetRestoresTheDefaultsAndNotifiesAllStrips)
{
    std::vector<std::vector<uchar>> resets;
    auto add = [&](const uchar* body, size_t length) {
        std::vector<uchar> message{0xF0};
        message.insert(message.end(), body, body + length);
        message.push_back(0xF7);
        resets.push_back(message);
    };
    add(kGMSystemON, kGMSystemONLength);
    add(kGM2SystemON, kGM2SystemONLength);
    add(kGSReset, kGSResetLength);
    add(k88SingleMode, k88SingleModeLength);
    add(k88DoubleMode, k88DoubleModeLength);
    add(kXGSystemON, kXGSystemONLength);

    std::vector<Notification> expected;
    for (int8 channel = 0; channel < 16; channel++)
        expected.push_back({channel, false, 0});
    expected.push_back({-1, true, 127});

    for (const std::vector<uchar>& reset : resets) {
        fDevice->State().SetValue(7, 0, 1);
        fDevice->State().SetValue(64, 5, 127);
        fDevice->State().SetMuted(4, true);
        fDevice->State().SetShownController(10);
        Pass(reset, 1);
        EXPECT_EQ(fTarget->WaitFor(17), expected);
        for (int controller = 0; controller < 128; controller++) {
            uint8 wanted = controller == 7    ? 100
                           : controller == 10 ? 64
                           : controller == 11 ? 127
                           : controller == 91 ? 40
                                              : 0;
            for (int channel = 0; channel < 16; channel++)
                ASSERT_EQ(fDevice->State().Value(controller, channel), wanted) << controller;
        }
        EXPECT_TRUE(fDevice->State().IsMuted(4));
        EXPECT_EQ(fDevice->State().ShownController(), 10);
    }
}

TEST_F(DeviceTest, NearMissesOfResetsAreOnlyForwarded)
{
    fDevice->State().SetValue(7, 0, 1);
    std::vector<std::vector<uchar>> nearMisses = {
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x00, 0xF7},                         // GM, one more byte
        {0xF0, 0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, // GS, device 11
        {0xF0, 0x7F, 0x7F, 0x04, 0x02, 0x00, 0x40, 0xF7},                   // Master Balance
    };
    for (const std::vector<uchar>& message : nearMisses) {
        Events out = Pass(message, 1);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].substr(0, 5), "SysEx");
    }
    EXPECT_EQ(fDevice->State().Value(7, 0), 1);
    EXPECT_TRUE(fTarget->Taken().empty());
}

TEST_F(DeviceTest, ResetsThatDifferOnlyInTheirLastByteAreOnlyForwarded)
{
    // A comparison that stops one byte short takes these for resets (a GS Reset with a
    // wrong checksum, for one).
    struct Reset
    {
        const uchar* body;
        size_t length;
    } resets[] = {
        {kGMSystemON, kGMSystemONLength},     {kGM2SystemON, kGM2SystemONLength},
        {kGSReset, kGSResetLength},           {k88SingleMode, k88SingleModeLength},
        {k88DoubleMode, k88DoubleModeLength}, {kXGSystemON, kXGSystemONLength},
    };
    for (const Reset& reset : resets) {
        std::vector<uchar> message{0xF0};
        message.insert(message.end(), reset.body, reset.body + reset.length);
        // Moved by 16 it matches none of the six.
        message.back() = (message.back() + 0x10) & 0x7F;
        message.push_back(0xF7);
        fDevice->State().SetValue(7, 0, 1);
        Events out = PassExpectingDrop(message);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].substr(0, 5), "SysEx");
        EXPECT_EQ(fDevice->State().Value(7, 0), 1) << out[0];
    }
    EXPECT_TRUE(fTarget->Taken().empty());
}

namespace {

// The mixer's output port as a service sees it inside a real-time cycle (where JACK runs the
// hooks): every message the hooks forward passes through Send() on the hook's own thread.
class CycleOutput : public BPrivate::LocalMidiService
{
public:
    explicit CycleOutput(std::function<void()> firstSend) : fFirstSend(std::move(firstSend)) {}
    void Send(void*, const uint8*, size_t, bigtime_t) override
    {
        if (fFirstSend) {
            auto call = std::move(fFirstSend);
            fFirstSend = nullptr;
            call();
        }
    }

private:
    std::function<void()> fFirstSend;
};

} // namespace

namespace {

// What reaches the window until a notification for `channel` has, that one included.
std::vector<Notification> NotificationsUntil(NotificationCollector& window, int8 channel)
{
    std::vector<Notification> arrived;
    while (arrived.empty() || arrived.back().channel != channel) {
        std::vector<Notification> more = window.WaitFor(1);
        if (more.empty())
            break;
        for (const Notification& notification : more) {
            arrived.push_back(notification);
            if (notification.channel == channel)
                return arrived;
        }
    }
    return arrived;
}

} // namespace

TEST(DeviceOrderTest, ForwardsBeforeItNotifiesTheWindow)
{
    // While the event is being forwarded, other hooks notify channel 9 and, once that has
    // arrived, channel 10: nothing else may reach the window meanwhile. A hook that notified
    // before it forwarded has had its notification taken by then; the notifier posts what it
    // took at once, in one batch per drain, and channel 10's batch follows 9's whole.
    struct Case
    {
        std::vector<uchar> message;
        uint8 shown;
    } cases[] = {
        {{0xB3, 7, 80}, 7},
        {{0xB3, 121, 0}, 11}, // Reset All Controllers with Expression shown
        {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, 7},
        {{0xF0, 0x7F, 0x10, 0x04, 0x01, 0x05, 0x40, 0xF7}, 7},
    };
    for (const Case& c : cases) {
        EngineFixture fixture;
        BMidiConsumer* input = BMidiRoster::FindConsumer(fixture.fDevice->ConsumerID());
        auto* consumer = dynamic_cast<TarvoConsumer*>(input);
        ASSERT_NE(consumer, nullptr);
        fixture.fDevice->State().SetShownController(c.shown);
        std::vector<Notification> meanwhile;
        CycleOutput port([&] {
            consumer->ControlChange(9, c.shown, 1, system_time());
            meanwhile = NotificationsUntil(*fixture.fTarget, 9);
            consumer->ControlChange(10, c.shown, 1, system_time());
            std::vector<Notification> more = NotificationsUntil(*fixture.fTarget, 10);
            meanwhile.insert(meanwhile.end(), more.begin(), more.end());
        });
        BPrivate::MidiProducerCore* output =
            BPrivate::MidiRosterState::CoreOf(fixture.fDevice->Producer());
        output->SetService(&port, &port);
        {
            BPrivate::MidiDirectScope cycle(true);
            std::vector<uchar> body(c.message.begin() + 1, c.message.end() - 1);
            if (c.message[0] == 0xF0)
                consumer->SystemExclusive(body.data(), body.size(), system_time());
            else
                consumer->ControlChange(3, c.message[1], c.message[2], system_time());
        }
        output->SetService(nullptr, nullptr);
        EXPECT_EQ(meanwhile, (std::vector<Notification>{{9, false, 0}, {10, false, 0}}))
            << int(c.message[1]);
        // What the event notified follows.
        EXPECT_FALSE(NotificationsUntil(*fixture.fTarget, c.message[0] == 0xF0 ? -1 : 3).empty());
        input->Release();
    }
}

// What the process writes to stderr from now on, readable while it goes on.
class StderrRecorder
{
public:
    StderrRecorder() : fFile(tmpfile())
    {
        fflush(stderr);
        fSaved = dup(STDERR_FILENO);
        dup2(fileno(fFile), STDERR_FILENO);
    }
    ~StderrRecorder()
    {
        fflush(stderr);
        dup2(fSaved, STDERR_FILENO);
        close(fSaved);
        fclose(fFile);
    }
    // Waits (within the patience) until `count` whole lines have been written; all so far.
    std::string WaitForLine(size_t count = 1)
    {
        std::string text;
        for (bigtime_t deadline = system_time() + 5000000;; snooze(1000)) {
            char buffer[16384];
            ssize_t length = pread(fileno(fFile), buffer, sizeof(buffer), 0);
            text.assign(buffer, length > 0 ? length : 0);
            if (size_t(std::count(text.begin(), text.end(), '\n')) >= count ||
                system_time() > deadline)
                return text;
        }
    }

private:
    FILE* fFile;
    int fSaved;
};

TEST_F(DeviceTest, MasterVolumeMovesTheMasterAndTraces)
{
    StderrRecorder recorder;
    Events out = PassExpectingDrop({0xF0, 0x7F, 0x10, 0x04, 0x01, 0x05, 0x40, 0xF7});
    std::vector<Notification> notified = fTarget->WaitFor(1);
    // The notifier's thread prints the line once it has posted the notification.
    std::string trace = recorder.WaitForLine();
    EXPECT_EQ(out, Events{"SysEx 7F 10 04 01 05 40"});
    EXPECT_EQ(notified, (std::vector<Notification>{{-1, true, 64}}));
    EXPECT_EQ(trace, "Master Volume (10): 05 40\n");
    EXPECT_EQ(fDevice->State().Value(7, 0), 100);
}

TEST_F(DeviceTest, EveryMasterVolumeOfABurstIsTraced)
{
    StderrRecorder recorder;
    std::vector<uchar> burst;
    std::string expected;
    for (int i = 0; i < 100; i++) {
        burst.insert(burst.end(), {0xF0, 0x7F, 0x10, 0x04, 0x01, uchar(i), 0x40, 0xF7});
        char line[64];
        snprintf(line, sizeof(line), "Master Volume (10): %02X 40\n", i);
        expected += line;
    }
    EXPECT_EQ(PassExpectingDrop(burst).size(), 100u);
    EXPECT_EQ(recorder.WaitForLine(100), expected);
}

TEST_F(DeviceTest, MasterVolumeAndChannelValueAreSent)
{
    fDevice->SetMasterVolume(100);
    EXPECT_EQ(fOut->WaitFor(1), Events{"SysEx 7F 7F 04 01 64 64"});
    fDevice->State().SetShownController(10);
    fDevice->SetChannelValue(4, 90);
    EXPECT_EQ(fOut->WaitFor(1), Events{"CC 4 10 90"});
    EXPECT_EQ(fDevice->State().Value(10, 4), 90);
    EXPECT_TRUE(fTarget->Taken().empty());
}

TEST_F(DeviceTest, MasterVolumeBodyCarriesOnlyDataBytes)
{
    // A value from outside the fader's range must not put a status byte into the body,
    // which would break the System Exclusive message for every receiver downstream; it is
    // held to the range, as the fader holds it.
    struct Case
    {
        int32 value;
        const char* out;
    } cases[] = {
        {0, "SysEx 7F 7F 04 01 00 00"},   {127, "SysEx 7F 7F 04 01 7F 7F"},
        {200, "SysEx 7F 7F 04 01 7F 7F"}, {1000, "SysEx 7F 7F 04 01 7F 7F"},
        {-1, "SysEx 7F 7F 04 01 00 00"},
    };
    for (const Case& c : cases) {
        fDevice->SetMasterVolume(c.value);
        EXPECT_EQ(fOut->WaitFor(1), Events{c.out}) << c.value;
    }
}

TEST_F(DeviceTest, ChannelValuesAreHeldToTheRangeAndBadChannelsIgnored)
{
    struct Case
    {
        int32 channel;
        int32 value;
        const char* out; // nullptr: nothing is sent
        uint8 stored;    // in the table for channel 4
    } cases[] = {
        {4, 200, "CC 4 7 127", 127}, {4, -5, "CC 4 7 0", 0}, {4, 256 + 9, "CC 4 7 127", 127},
        {99, 50, nullptr, 127},      {-5, 50, nullptr, 127}, {16, 50, nullptr, 127},
    };
    for (const Case& c : cases) {
        fDevice->SetChannelValue(c.channel, c.value);
        if (c.out != nullptr) {
            EXPECT_EQ(fOut->WaitFor(1), Events{c.out}) << c.channel << " " << c.value;
        }
        EXPECT_EQ(fDevice->State().Value(7, 4), c.stored) << c.channel << " " << c.value;
    }
    // Nothing reached another channel or went out for the channels that do not exist.
    for (int32 channel = 0; channel < 16; channel++) {
        if (channel != 4) {
            EXPECT_EQ(fDevice->State().Value(7, channel), 100) << channel;
        }
    }
    EXPECT_EQ(PassExpectingDrop({}), Events{});
}

TEST_F(DeviceTest, AllNotesOffSilencesEveryChannel)
{
    fFeed->SprayAllNotesOff(true, system_time());
    Events justChannels = fOut->WaitFor(16);
    ASSERT_EQ(justChannels.size(), 16u);
    EXPECT_EQ(justChannels.front(), "CC 0 123 0");
    EXPECT_EQ(justChannels.back(), "CC 15 123 0");

    fFeed->SprayAllNotesOff(false, system_time());
    Events everything;
    while (everything.size() < 16 + 2048) {
        Events more = fOut->WaitFor(16 + 2048 - everything.size());
        if (more.empty())
            break;
        everything.insert(everything.end(), more.begin(), more.end());
    }
    ASSERT_EQ(everything.size(), 16u + 2048u);
    EXPECT_EQ(everything[16], "NoteOff 0 0 64");
    EXPECT_EQ(everything.back(), "NoteOff 15 127 64");
    EXPECT_EQ(PassExpectingDrop({}), Events{});
}

TEST_F(DeviceTest, SetNameNamesBothEndpointsWithoutSuffix)
{
    fDevice->SetName(BString("Mixer"));
    EXPECT_EQ(fDevice->Name(), "Mixer");
    for (int32 id : {fDevice->ConsumerID(), fDevice->ProducerID()}) {
        BMidiEndpoint* endpoint = BMidiRoster::FindEndpoint(id);
        ASSERT_NE(endpoint, nullptr);
        EXPECT_STREQ(endpoint->Name(), "Mixer");
        endpoint->Release();
    }
}

TEST(DeviceNamesTest, EndpointsAreNamedAfterTheDevice)
{
    TarvoDevice device(nullptr, BString(kAppName));
    BMidiEndpoint* input = BMidiRoster::FindEndpoint(device.ConsumerID());
    BMidiEndpoint* output = BMidiRoster::FindEndpoint(device.ProducerID());
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_STREQ(input->Name(), "Velvane IN");
    EXPECT_STREQ(output->Name(), "Velvane OUT");
    EXPECT_TRUE(input->IsConsumer());
    EXPECT_TRUE(output->IsProducer());
    EXPECT_TRUE(device.Name().IsEmpty());
    input->Release();
    output->Release();
}

TEST(DeviceBacklogTest, AFullWindowQueueNeverLosesTheLastValue)
{
    // The window is busy (its looper locked) while a burst fills its queue: the one change on
    // channel 5 inside the burst must still reach it once it drains.
    EngineFixture fixture(4);
    ASSERT_TRUE(fixture.fTarget->Lock());
    std::vector<uchar> burst;
    for (int i = 0; i < 20; i++)
        burst.insert(burst.end(), {0xB0, 7, static_cast<uchar>(i)});
    burst.insert(burst.end(), {0xB5, 7, 99});
    for (int i = 0; i < 20; i++)
        burst.insert(burst.end(), {0xB0, 7, static_cast<uchar>(i)});
    EXPECT_EQ(fixture.Pass(burst, 41).size(), 41u);
    fixture.fTarget->Unlock();

    bool channel5 = false;
    while (!channel5) {
        std::vector<Notification> arrived = fixture.fTarget->WaitFor(1);
        if (arrived.empty())
            break;
        for (const Notification& notification : arrived)
            channel5 = channel5 || notification.channel == 5;
    }
    EXPECT_TRUE(channel5);
    EXPECT_EQ(fixture.fDevice->State().Value(7, 5), 99);
}

TEST(DeviceShutdownTest, DestroyingWhileEventsArriveIsSafe)
{
    // A feeder keeps spraying while devices come and go: no hook may use a released
    // producer or a destroyed target.
    for (int round = 0; round < 20; round++) {
        EngineFixture fixture;
        uchar controlChange[] = {0xB0, 7, 1};
        for (int i = 0; i < 200; i++)
            fixture.fFeed->SprayData(controlChange, sizeof(controlChange), true, 0);
    }
}

int main(int argc, char** argv)
{
    setenv("VELVANE_MIDI", "local", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// The 48 messages that end a panic: All Sound Off, All Notes Off and Reset All Controllers
// on every channel.
Events ChannelStops()
{
    Events stops;
    for (int channel = 0; channel < 16; channel++) {
        for (int controller : {120, 123, 121})
            stops.push_back("CC " + std::to_string(channel) + " " + std::to_string(controller) +
                            " 0");
    }
    return stops;
}

} // namespace

TEST_F(DeviceTest, PanicEndsOnlyTheNotesStillSoundingThenStopsEveryChannel)
{
    Events passed = PassExpectingDrop({
        0x90, 60,  100, 0x90, 64,  100, 0x80, 64, 0, // channel 0: 60 still sounds, 64 ended
        0x93, 70,  90,  0x93, 70,  0,                // channel 3: ended by velocity 0
        0x95, 127, 1,                                // channel 5: the highest note
        0x96, 50,  80,  0xB6, 123, 0,                // channel 6: ended by All Notes Off
        0x99, 36,  100,                              // channel 9: sounding before the mute
    });
    EXPECT_EQ(passed.size(), 9u);
    fDevice->State().SetMuted(9, true);
    // Dropped by the mute, so never sounding.
    EXPECT_EQ(PassExpectingDrop({0x99, 38, 100}), Events{});
    EXPECT_EQ(fDevice->Ledger().CountHeld(), 3);

    fDevice->Panic();
    Events expected = {"NoteOff 0 60 64", "NoteOff 5 127 64", "NoteOff 9 36 64"};
    Events stops = ChannelStops();
    expected.insert(expected.end(), stops.begin(), stops.end());
    EXPECT_EQ(fOut->WaitFor(expected.size()), expected);

    // Nothing sounds any more: a second panic sends the channel messages alone.
    EXPECT_EQ(fDevice->Ledger().CountHeld(), 0);
    fDevice->Panic();
    EXPECT_EQ(fOut->WaitFor(stops.size()), stops);
    EXPECT_EQ(PassExpectingDrop({}), Events{});
}

TEST_F(DeviceTest, NoteLedgerForgetsWhatTheChannelMessagesEnd)
{
    struct Case
    {
        std::vector<uchar> ender;
        bool endsChannel2;
    } cases[] = {
        {{0xB2, 120, 0}, true}, {{0xB2, 123, 0}, true},  {{0xB2, 124, 0}, true},
        {{0xB2, 127, 0}, true}, {{0xB2, 121, 0}, false}, {{0xB3, 123, 0}, false},
        {{0xB2, 64, 0}, false},
    };
    for (const Case& c : cases) {
        std::vector<uchar> bytes = {0x92, 40, 100, 0x92, 90, 100};
        bytes.insert(bytes.end(), c.ender.begin(), c.ender.end());
        PassExpectingDrop(bytes);
        EXPECT_EQ(fDevice->Ledger().IsHeld(2, 40), !c.endsChannel2) << int(c.ender[1]);
        EXPECT_EQ(fDevice->Ledger().IsHeld(2, 90), !c.endsChannel2) << int(c.ender[1]);
        fDevice->Ledger().AllOff();
    }
}

TEST_F(DeviceTest, ResetAllControllersSetsWhatTheRecommendedPracticeResets)
{
    struct Case
    {
        uint8 controller;
        uint8 after; // 255: keeps the value it had
    } cases[] = {
        {1, 0},     {11, 127},  {64, 0},   {65, 0},   {66, 0},   {67, 0},   {98, 127},  {99, 127},
        {100, 127}, {101, 127}, {0, 255},  {32, 255}, {7, 255},  {10, 255}, {91, 255},  {92, 255},
        {93, 255},  {94, 255},  {95, 255}, {70, 255}, {79, 255}, {2, 255},  {6, 255},   {38, 255},
        {33, 255},  {43, 255},  {68, 255}, {69, 255}, {84, 255}, {96, 255}, {120, 255}, {123, 255},
    };
    std::vector<uchar> setup;
    for (const Case& c : cases) {
        for (uchar status : {0xB2, 0xB5})
            setup.insert(setup.end(), {status, c.controller, 33});
    }
    PassExpectingDrop(setup);
    EXPECT_EQ(PassExpectingDrop({0xB2, 121, 0}), Events{"CC 2 121 0"});
    for (const Case& c : cases) {
        EXPECT_EQ(fDevice->State().Value(c.controller, 2), c.after == 255 ? 33 : c.after)
            << int(c.controller);
        EXPECT_EQ(fDevice->State().Value(c.controller, 5), 33) << "another channel";
    }
    // A mix does not come to hold a controller the channel never had.
    PassExpectingDrop({0xB7, 121, 0});
    EXPECT_EQ(fDevice->State().Value(11, 7), 127);
    EXPECT_EQ(fDevice->State().Held(11), 1u << 2 | 1u << 5);
}

TEST_F(DeviceTest, ResetAllControllersMovesTheFaderOnlyWhenItResetsTheShownController)
{
    // A later notification on channel 9 marks the end: one for channel 2 would come first.
    struct Case
    {
        uint8 shown;
        bool notified;
    } cases[] = {{11, true}, {1, true}, {7, false}, {10, false}, {91, false}};
    for (const Case& c : cases) {
        fDevice->State().SetShownController(c.shown);
        PassExpectingDrop({0xB2, 121, 0, 0xB9, c.shown, 5});
        std::vector<Notification> expected;
        if (c.notified)
            expected.push_back({2, false, 0});
        expected.push_back({9, false, 0});
        EXPECT_EQ(NotificationsUntil(*fTarget, 9), expected) << int(c.shown);
    }
}

TEST_F(DeviceTest, AllNotesOffForgetsTheSoundingNotes)
{
    // The panic that follows has no note of its own to end.
    for (bool justChannel : {true, false}) {
        PassExpectingDrop({0x90, 60, 100, 0x9A, 38, 90});
        ASSERT_EQ(fDevice->Ledger().CountHeld(), 2);
        fFeed->SprayAllNotesOff(justChannel, system_time());
        PassExpectingDrop({});
        EXPECT_EQ(fDevice->Ledger().CountHeld(), 0) << justChannel;
        fDevice->Panic();
        Events stops = fOut->WaitFor(48);
        ASSERT_EQ(stops.size(), 48u);
        EXPECT_EQ(stops.front(), "CC 0 120 0") << justChannel;
    }
}
