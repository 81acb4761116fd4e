#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <MidiConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiRoster.h>
#include <OS.h>
#include <ZMidiConnectionWatch.h>

#include <gtest/gtest.h>

#include "EngineFixture.h"

// The mixer's input losing its sources while their notes sound.

namespace {

using Events = std::vector<std::string>;

// Hands the roster's reports to the connection watches, as the roster agent does in the
// program (the agent itself would undo the connection of the mixer's output to the
// collector: every endpoint of the in-process service is this program's).
class RosterRelay : public BLooper
{
public:
    RosterRelay() : BLooper("roster relay")
    {
        Run();
        BMidiRoster::StartWatching(new BMessenger(this));
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != B_MIDI_EVENT) {
            BLooper::MessageReceived(message);
            return;
        }
        ZMidiConnectionWatch::HandleMidiEvent(*message);
        if (message->GetInt32("be:op", 0) == B_MIDI_REGISTERED)
            fLastRegistered.store(message->GetInt32("be:id", -1));
    }

    // Returns once every report the roster sent before the call has been handed on: the
    // roster reports in order, and a new endpoint's registration comes after them.
    void Sync()
    {
        BMidiLocalProducer* probe = new BMidiLocalProducer("probe");
        probe->Register();
        for (int i = 0; i < 10000 && fLastRegistered.load() != probe->ID(); i++)
            snooze(1000);
        EXPECT_EQ(fLastRegistered.load(), probe->ID()) << "the roster's reports stopped";
        probe->Release();
    }

private:
    std::atomic<int32> fLastRegistered{-1};
};

class DeviceSourcesTest : public ::testing::Test, public EngineFixture
{
protected:
    DeviceSourcesTest() : fSecond(new BMidiLocalProducer("second feed"))
    {
        fSecond->Register();
        fInput = BMidiRoster::FindConsumer(fDevice->ConsumerID());
    }

    ~DeviceSourcesTest() override
    {
        BMidiRoster::StopWatching();
        if (fRelay->Lock())
            fRelay->Quit();
        if (fInput != nullptr)
            fInput->Release();
        fSecond->Release();
    }

    // What the mixer sent since, up to a marker of its own sent after the relay has handed
    // on every report so far.
    Events SentMeanwhile()
    {
        fRelay->Sync();
        fDevice->SendControlChange(15, 3, 3);
        return fOut->Until("CC 15 3 3");
    }

public:
    RosterRelay* fRelay = new RosterRelay;
    BMidiLocalProducer* fSecond;
    BMidiConsumer* fInput;
};

// Channel 0: 60 sounds, 64 ended; channel 5: 127 sounds; channel 9: 36 sounds, then the
// channel is muted (its note started before and still ends), and 38 never sounded.
const std::vector<uchar> kPlayed = {0x90, 60,   100, 0x90, 64,   100, 0x80, 64,
                                    0,    0x95, 127, 1,    0x99, 36,  100};
const Events kEnded = {"NoteOff 0 60 64", "NoteOff 5 127 64", "NoteOff 9 36 64"};

} // namespace

TEST_F(DeviceSourcesTest, AnInputLosingItsLastSourceEndsTheNotesStillSounding)
{
    struct Case
    {
        const char* how;
        std::function<void(DeviceSourcesTest&)> lose;
    } cases[] = {
        {"disconnected", [](DeviceSourcesTest& t) { t.fFeed->Disconnect(t.fInput); }},
        {"unregistered", [](DeviceSourcesTest& t) { t.fFeed->Unregister(); }},
    };
    for (const Case& c : cases) {
        fFeed->Register();
        fFeed->Connect(fInput);
        EXPECT_EQ(PassExpectingDrop(kPlayed).size(), 5u) << c.how;
        fDevice->State().SetMuted(9, true);
        EXPECT_EQ(PassExpectingDrop({0x99, 38, 100}), Events{}) << c.how;
        EXPECT_EQ(SentMeanwhile(), Events{}) << c.how;
        EXPECT_EQ(fDevice->CountInputConnections(), 1) << c.how;

        c.lose(*this);
        // Only the notes: the other sources of a synth's sound (pedals, controllers) stay.
        EXPECT_EQ(SentMeanwhile(), kEnded) << c.how;
        EXPECT_EQ(fDevice->CountInputConnections(), 0) << c.how;
        EXPECT_EQ(fDevice->Ledger().CountHeld(), 0) << c.how;
        fDevice->State().SetMuted(9, false);
    }
}

TEST_F(DeviceSourcesTest, WhileAnotherSourceStaysNoNoteIsCut)
{
    fSecond->Connect(fInput);
    EXPECT_EQ(PassExpectingDrop(kPlayed).size(), 5u);
    uchar second[] = {0x92, 50, 90};
    fSecond->SprayData(second, sizeof(second), true, system_time());
    EXPECT_EQ(fOut->WaitFor(1), Events{"NoteOn 2 50 90"});
    fRelay->Sync();
    EXPECT_EQ(fDevice->CountInputConnections(), 2);

    fSecond->Disconnect(fInput);
    EXPECT_EQ(SentMeanwhile(), Events{});
    EXPECT_EQ(fDevice->Ledger().CountHeld(), 4);
    // Connected again and gone for good: the input is left without a source.
    fSecond->Connect(fInput);
    fSecond->Unregister();
    EXPECT_EQ(SentMeanwhile(), Events{});

    fFeed->Disconnect(fInput);
    Events ended = {"NoteOff 0 60 64", "NoteOff 2 50 64", "NoteOff 5 127 64", "NoteOff 9 36 64"};
    EXPECT_EQ(SentMeanwhile(), ended);
    // A source that comes and goes with nothing sounding sends nothing.
    fFeed->Connect(fInput);
    fFeed->Disconnect(fInput);
    EXPECT_EQ(SentMeanwhile(), Events{});
}

TEST_F(DeviceSourcesTest, OnlyAnotherProgramsConsumerOnTheOutputIsTold)
{
    // Every endpoint here is this program's: an input of its own gets no mix, as the mixer
    // undoes that connection.
    struct Inbox : public BLooper
    {
        Inbox() : BLooper("inbox") { Run(); }
        void MessageReceived(BMessage* message) override
        {
            if (message->what == 'tell')
                fTold++;
        }
        std::atomic<int32> fTold{0};
    };
    Inbox* inbox = new Inbox;
    fDevice->SetOutputConnectedMessage(BMessenger(inbox), BMessage('tell'));
    BMidiProducer* output = BMidiRoster::FindProducer(fDevice->ProducerID());
    ASSERT_NE(output, nullptr);
    output->Connect(fInput);
    output->Disconnect(fInput);
    fRelay->Sync();
    EXPECT_EQ(inbox->fTold.load(), 0);
    fDevice->SetOutputConnectedMessage(BMessenger(), BMessage());
    output->Release();
    if (inbox->Lock())
        inbox->Quit();
}
