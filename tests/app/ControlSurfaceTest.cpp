#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <CheckBox.h>
#include <InputDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <MidiConsumer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>
#include <ZSlider.h>
#include <headless/HeadlessDisplay.h>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "TarvoControlMessages.h"
#include "TarvoControls.h"
#include "TarvoWindow.h"

using BPrivate::HeadlessDisplay;
using Events = std::vector<std::string>;

namespace {

// The mixer's own output among this process' endpoints, the newest of that name.
int32 NewestEndpoint(const char* name)
{
    int32 found = -1;
    int32 id = 0;
    while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
        if (strcmp(endpoint->Name(), name) == 0)
            found = id;
        endpoint->Release();
    }
    return found;
}

void Wire(BMidiProducer* producer, BMidiConsumer* consumer)
{
    ASSERT_NE(producer, nullptr);
    ASSERT_NE(consumer, nullptr);
    ASSERT_EQ(producer->Connect(consumer), B_OK);
}

} // namespace

// A mixer window with a surface on its control ports: `fSurface` plays into Velvane Control
// IN, `fFeedback` listens on Velvane Control OUT, `fOut` on Velvane OUT, and `fFeed` plays
// into Velvane IN. The MixerWindowTest environment runs the application.
class ControlSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fDisplay = HeadlessDisplay::Get();
        ASSERT_NE(fDisplay, nullptr);
        fWindow = new TarvoWindow(BRect(100, 100, 400, 300), "Velvane");
        fWindow->Show();
        ASSERT_TRUE(fDisplay->Flush(fWindow));
        fTop = fWindow->FindView("Top View");
        fControls = fWindow->Controls();

        fSurface = new BMidiLocalProducer("surface");
        fSurface->Register();
        fFeed = new BMidiLocalProducer("feed");
        fFeed->Register();
        fFeedback = new EventCollector;
        fFeedback->Register();
        fOut = new EventCollector;
        fOut->Register();
        BMidiConsumer* controlIn = BMidiRoster::FindConsumer(fControls->ConsumerID());
        BMidiProducer* controlOut = BMidiRoster::FindProducer(fControls->ProducerID());
        BMidiConsumer* in = BMidiRoster::FindConsumer(NewestEndpoint("Velvane IN"));
        BMidiProducer* out = BMidiRoster::FindProducer(NewestEndpoint("Velvane OUT"));
        ASSERT_STREQ(controlIn->Name(), "Velvane Control IN");
        ASSERT_STREQ(controlOut->Name(), "Velvane Control OUT");
        Wire(fSurface, controlIn);
        Wire(controlOut, fFeedback);
        Wire(fFeed, in);
        Wire(out, fOut);
        for (BMidiEndpoint* endpoint : {(BMidiEndpoint*)controlIn, (BMidiEndpoint*)controlOut,
                                        (BMidiEndpoint*)in, (BMidiEndpoint*)out})
            endpoint->Release();

        // Earlier tests' windows had the same number, and their bindings are kept.
        ClearBindings();
    }

    // Clears the window's bindings and binds the marker again.
    void ClearBindings()
    {
        PostToControls(BMessage(kClearBindings));
        ASSERT_EQ(Bindings().size(), 0u);
        fWindow->Lock();
        Box(15)->MakeFocus(true);
        fWindow->Unlock();
        PostToControls(BMessage(kLearnControl));
        Play({0x9F, 127, 127});
        // Learnt, the light shows the box as it is.
        ASSERT_EQ(fFeedback->WaitFor(1), Events{"NoteOn 15 127 0"});
        fWindow->Lock();
        size_t bound = fControls->Bindings().size();
        fWindow->Unlock();
        ASSERT_EQ(bound, 1u);
    }

    void TearDown() override
    {
        // The next window of the same number, in this program's other tests, starts bare.
        PostToControls(BMessage(kClearBindings));
        if (fWindow->Lock())
            fWindow->Quit();
        fSurface->Release();
        fFeed->Release();
        fFeedback->Release();
        fOut->Release();
    }

    ZSlider* Fader(int32 channel) { return static_cast<ZSlider*>(fTop->ChildAt(2 * channel)); }
    BCheckBox* Box(int32 channel)
    {
        return static_cast<BCheckBox*>(fTop->ChildAt(2 * channel + 1));
    }
    ZSlider* Master() { return static_cast<ZSlider*>(fTop->ChildAt(32)); }

    void PostToControls(BMessage message)
    {
        fWindow->PostMessage(&message, fControls);
        fDisplay->Flush(fWindow);
    }

    void Play(std::vector<uchar> bytes)
    {
        fSurface->SprayData(bytes.data(), bytes.size(), false, system_time());
    }

    // Gives `target` the focus, asks to learn and plays `bytes`: the next control moved.
    // Returns the feedback that followed.
    Events Learn(BView* target, std::vector<uchar> bytes)
    {
        fWindow->Lock();
        target->MakeFocus(true);
        fWindow->Unlock();
        PostToControls(BMessage(kLearnControl));
        Play(bytes);
        return Settle();
    }

    // Plays the marker, waits until the window has handled everything played before it, and
    // returns the feedback that came meanwhile, the marker's left out.
    Events Settle()
    {
        Play({0x9F, 127, 127, 0x9F, 127, 127});
        Events feedback;
        for (int markers = 0; markers < 2;) {
            Events more = fFeedback->WaitFor(1);
            if (more.empty()) {
                ADD_FAILURE() << "the marker did not come back";
                break;
            }
            for (const std::string& line : more) {
                if (line.rfind("NoteOn 15 127 ", 0) == 0)
                    markers++;
                else
                    feedback.push_back(line);
            }
        }
        fDisplay->Flush(fWindow);
        return feedback;
    }

    // What left Velvane OUT until now: a marker sent through the mixer comes out after it.
    Events MixerOut()
    {
        std::vector<uchar> marker = {0xF6};
        fFeed->SprayData(marker.data(), marker.size(), false, system_time());
        Events out;
        while (out.empty() || out.back() != "Common F6 0 0") {
            Events more = fOut->WaitFor(1);
            if (more.empty())
                break;
            out.insert(out.end(), more.begin(), more.end());
        }
        if (!out.empty())
            out.pop_back();
        return out;
    }

    // The bindings made since SetUp (the marker's left out).
    std::vector<std::string> Bindings()
    {
        fWindow->Lock();
        std::vector<TarvoBinding> bindings = fControls->Bindings();
        fWindow->Unlock();
        std::vector<std::string> listed;
        for (const TarvoBinding& binding : bindings) {
            if (binding.Describe() != "Note 127, channel 16 \u2192 mute 16")
                listed.push_back(binding.Describe());
        }
        return listed;
    }

    int32 Value(ZSlider* fader)
    {
        fDisplay->Flush(fWindow);
        fWindow->Lock();
        int32 value = fader->Value();
        fWindow->Unlock();
        return value;
    }

    // The value the fader comes to show, within a watchdog's patience.
    int32 ShownValue(ZSlider* fader, int32 expected)
    {
        int32 value = Value(fader);
        for (bigtime_t deadline = system_time() + 5000000;
             value != expected && system_time() < deadline; value = Value(fader))
            snooze(1000);
        return value;
    }

    bool Ticked(int32 channel)
    {
        fDisplay->Flush(fWindow);
        fWindow->Lock();
        bool ticked = Box(channel)->Value() == 1;
        fWindow->Unlock();
        return ticked;
    }

    HeadlessDisplay* fDisplay = nullptr;
    TarvoWindow* fWindow = nullptr;
    TarvoControls* fControls = nullptr;
    BView* fTop = nullptr;
    BMidiLocalProducer* fSurface = nullptr;
    BMidiLocalProducer* fFeed = nullptr;
    EventCollector* fFeedback = nullptr;
    EventCollector* fOut = nullptr;
};

TEST_F(ControlSurfaceTest, LearnsTheNextControlForTheFocusedFaderBoxOrMaster)
{
    struct Case
    {
        const char* target; // "fader 3", "mute 5", "master"
        std::vector<uchar> played;
        const char* bound;
    };
    const Case cases[] = {
        {"fader 3", {0xB0, 20, 5}, "CC 20, channel 1 \u2192 fader 3"},
        // A controller below 32 followed by its partner 32 above is a 14-bit control.
        {"master", {0xB1, 3, 64, 0xB1, 35, 0}, "CC 3/35, channel 2 \u2192 master"},
        {"fader 1", {0xB1, 4, 64, 0xB1, 37, 0}, "CC 4, channel 2 \u2192 fader 1"},
        {"mute 5", {0x99, 36, 100, 0x89, 36, 0}, "Note 36, channel 10 \u2192 mute 5"},
        {"mute 6", {0xB2, 80, 127}, "CC 80, channel 3 \u2192 mute 6"},
    };
    for (const Case& c : cases) {
        ClearBindings();
        std::string target = c.target;
        BView* view = target == "master"              ? Master()
                      : target.rfind("fader", 0) == 0 ? (BView*)Fader(atoi(c.target + 6) - 1)
                                                      : (BView*)Box(atoi(c.target + 5) - 1);
        Learn(view, c.played);
        EXPECT_EQ(Bindings(), std::vector<std::string>{c.bound}) << c.target;
    }
    // Learning moved nothing in the mixer.
    EXPECT_EQ(MixerOut(), Events{});
}

TEST_F(ControlSurfaceTest, ANoteMovesNoFaderAndLearningWaitsForAController)
{
    fWindow->Lock();
    Fader(0)->MakeFocus(true);
    fWindow->Unlock();
    PostToControls(BMessage(kLearnControl));
    testing::internal::CaptureStderr();
    Play({0x90, 60, 100, 0xB0, 1, 10});
    Settle();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("A note can only toggle a mute box; still learning"), std::string::npos)
        << errors;
    EXPECT_EQ(Bindings(), std::vector<std::string>{"CC 1, channel 1 \u2192 fader 1"});
}

TEST_F(ControlSurfaceTest, LearningNeedsAFocusedControlAndCtrlLStartsIt)
{
    fWindow->Lock();
    fWindow->CurrentFocus()->MakeFocus(false);
    fWindow->Unlock();
    testing::internal::CaptureStderr();
    fDisplay->InjectKey(fWindow, 'l', B_COMMAND_KEY);
    fDisplay->Flush(fWindow);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("first give a fader or a mute box the focus"), std::string::npos)
        << errors;
    fWindow->Lock();
    Fader(7)->MakeFocus(true);
    fWindow->Unlock();
    fDisplay->InjectKey(fWindow, 'l', B_COMMAND_KEY);
    fDisplay->Flush(fWindow);
    Play({0xB5, 70, 1});
    Settle();
    EXPECT_EQ(Bindings(), std::vector<std::string>{"CC 70, channel 6 \u2192 fader 8"});
}

TEST_F(ControlSurfaceTest, ABoundControlMovesItsFaderAsTheFaderWould)
{
    // Learnt, a motorised fader goes where its fader is (Volume starts at 100); the master
    // has no value yet.
    EXPECT_EQ(Learn(Fader(2), {0xB0, 20, 5}), Events{"CC 0 20 100"});
    EXPECT_EQ(Learn(Master(), {0xB0, 21, 5}), Events{});
    EXPECT_EQ(Learn(Fader(4), {0xB0, 2, 0, 0xB0, 34, 0}), (Events{"CC 0 2 100", "CC 0 34 100"}));
    Play({0xB0, 20, 90, 0xB0, 21, 64, 0xB0, 2, 100, 0xB0, 34, 127});
    Settle();
    EXPECT_EQ(Value(Fader(2)), 90);
    EXPECT_EQ(Value(Master()), 64);
    EXPECT_EQ(Value(Fader(4)), 100);
    // The fine half of a pair moves nothing.
    EXPECT_EQ(MixerOut(), (Events{"CC 2 7 90", "SysEx 7F 7F 04 01 40 40", "CC 4 7 100"}));

    // The faders send the controller they show.
    BMessage pan('ctrl');
    pan.AddInt32("controlNumber", 10);
    fWindow->PostMessage(&pan);
    Settle();
    Play({0xB0, 20, 30});
    Settle();
    EXPECT_EQ(MixerOut(), Events{"CC 2 10 30"});
}

TEST_F(ControlSurfaceTest, NothingIsSentBackToTheControlThatMovedItsFader)
{
    Learn(Fader(0), {0xB0, 20, 100});
    Learn(Fader(0), {0xB3, 21, 100}); // a second control on the same fader
    Learn(Fader(1), {0xB0, 3, 100, 0xB0, 35, 0});
    Play({0xB0, 20, 50});
    // The other control of the fader follows; the one that moved it hears nothing.
    EXPECT_EQ(Settle(), Events{"CC 3 21 50"});
    Play({0xB0, 3, 77, 0xB0, 35, 12});
    EXPECT_EQ(Settle(), Events{});
    EXPECT_EQ(Value(Fader(1)), 77);
}

TEST_F(ControlSurfaceTest, EveryChangeOfABoundFaderIsSentWhateverMadeIt)
{
    Learn(Fader(0), {0xB0, 20, 100});
    Learn(Fader(1), {0xB1, 5, 100, 0xB1, 37, 0});
    Learn(Master(), {0xB0, 22, 0});

    // The mouse (the fader's own message).
    BMessage moved('hoge');
    moved.AddInt32("be:value", 40);
    moved.AddInt32("marrowfern:channel", 0);
    fWindow->PostMessage(&moved);
    EXPECT_EQ(Settle(), Events{"CC 0 20 40"});

    // Upstream MIDI; 127 is the top of a 14-bit pair's range.
    std::vector<uchar> upstream = {0xB1, 7, 127, 0xB0, 7, 41};
    fFeed->SprayData(upstream.data(), upstream.size(), false, system_time());
    MixerOut();
    // The window hears of them from the mixer's thread: the feedback has gone when the
    // faders show them.
    ShownValue(Fader(1), 127);
    ShownValue(Fader(0), 41);
    EXPECT_EQ(Settle(), (Events{"CC 0 20 41", "CC 1 5 127", "CC 1 37 127"}));

    // A recalled mix: stored in A, changed, recalled.
    fDisplay->InjectKey(fWindow, '1', B_COMMAND_KEY | B_SHIFT_KEY);
    fDisplay->Flush(fWindow);
    fWindow->PostMessage(&moved);
    EXPECT_EQ(Settle(), Events{"CC 0 20 40"});
    fDisplay->InjectKey(fWindow, '1', B_COMMAND_KEY);
    fDisplay->Flush(fWindow);
    EXPECT_EQ(Settle(), Events{"CC 0 20 41"});

    // A reset, which sets Volume to 100 and the master to the top.
    std::vector<uchar> reset = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    fFeed->SprayData(reset.data(), reset.size(), false, system_time());
    MixerOut();
    ShownValue(Master(), 127);
    ShownValue(Fader(0), 100);
    ShownValue(Fader(1), 100);
    Events feedback = Settle();
    std::sort(feedback.begin(), feedback.end());
    EXPECT_EQ(feedback, (Events{"CC 0 20 100", "CC 0 22 127", "CC 1 37 100", "CC 1 5 100"}));
}

TEST_F(ControlSurfaceTest, ButtonsToggleTheirBoxAndTheLightFollows)
{
    // Learnt, each light shows its box: playing.
    EXPECT_EQ(Learn(Box(4), {0x90, 36, 100, 0x80, 36, 0}), Events{"NoteOn 0 36 0"});
    EXPECT_EQ(Learn(Box(5), {0xB0, 80, 127, 0xB0, 80, 0}), Events{"CC 0 80 0"});

    struct Step
    {
        std::vector<uchar> played;
        bool fifthTicked, sixthTicked;
        Events feedback;
    };
    const Step steps[] = {
        {{0x90, 36, 100}, false, true, {"NoteOn 0 36 127"}}, // pressed: muted, lit
        {{0x80, 36, 0, 0x90, 36, 0}, false, true, {}},       // let go: nothing
        {{0x90, 36, 1}, true, true, {"NoteOn 0 36 0"}},
        // A controller toggles when it goes up through 64: a button's press, not its release.
        {{0xB0, 80, 127}, true, false, {"CC 0 80 127"}},
        {{0xB0, 80, 0}, true, false, {}},
        {{0xB0, 80, 64, 0xB0, 80, 100}, true, true, {"CC 0 80 0"}},
        {{0xB0, 80, 63, 0xB0, 80, 64}, true, false, {"CC 0 80 127"}},
    };
    for (const Step& step : steps) {
        Play(step.played);
        EXPECT_EQ(Settle(), step.feedback);
        EXPECT_EQ(Ticked(4), step.fifthTicked);
        EXPECT_EQ(Ticked(5), step.sixthTicked);
    }

    // A click on the box lights the control too.
    fWindow->Lock();
    BPoint center = fTop->ConvertToParent(Box(4)->Frame().LeftTop() + BPoint(6, 6));
    fWindow->Unlock();
    fDisplay->InjectMouseDown(fWindow, center, 1, 0);
    fDisplay->InjectMouseUp(fWindow, center, 0, 0);
    fDisplay->Flush(fWindow);
    EXPECT_EQ(Settle(), Events{"NoteOn 0 36 127"});
    EXPECT_EQ(MixerOut(), Events{});
}

TEST_F(ControlSurfaceTest, NothingPlayedIntoTheControlInputPassesOrReachesTheMixer)
{
    Learn(Fader(0), {0xB0, 20, 0});
    // Channel 1's Volume, a note, a bend, a program, a reset, a clock: none of them passes,
    // and none is a value the mixer received.
    Play({0xB0, 7, 99, 0x90, 60, 100, 0x80, 60, 0, 0xE0, 0, 0x40, 0xC0, 5, 0xF8});
    Play({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    Play({0xB0, 20, 33});
    Settle();
    EXPECT_EQ(MixerOut(), Events{"CC 0 7 33"}) << "only what the bound fader sent";
    EXPECT_EQ(Value(Fader(0)), 33);
    EXPECT_EQ(Value(Master()), 0);
}

TEST_F(ControlSurfaceTest, BindingsAreListedKeptInTheFileAndCleared)
{
    Learn(Fader(2), {0xB0, 20, 5});
    Learn(Box(4), {0x99, 36, 100});
    fWindow->Lock();
    fWindow->MenusBeginning();
    BMenu* control = fWindow->KeyMenuBar()->FindItem("Control")->Submenu();
    BMenu* listed = control->FindItem("Bindings")->Submenu();
    ASSERT_EQ(listed->CountItems(), 3);
    EXPECT_STREQ(listed->ItemAt(1)->Label(), "CC 20, channel 1 \u2192 fader 3");
    EXPECT_STREQ(listed->ItemAt(2)->Label(), "Note 36, channel 10 \u2192 mute 5");
    fWindow->Unlock();

    std::string path = std::string(getenv("XDG_CONFIG_HOME")) + "/velvane/bindings";
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("velvane-bindings 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n2 cc 1 20 fader 3\n2 note 10 36 mute 5\n"), std::string::npos) << text;

    fDisplay->Flush(fWindow);
    fWindow->Lock();
    control->FindItem("Clear Bindings")->Invoke();
    fWindow->Unlock();
    fDisplay->Flush(fWindow);
    ASSERT_TRUE(Bindings().empty());
    std::ifstream cleared(path);
    text.assign(std::istreambuf_iterator<char>(cleared), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("\n2 "), std::string::npos) << text;
    // Cleared, the controls move nothing (the marker's note too is gone).
    Play({0xB0, 20, 50, 0x9F, 127, 127});
    EXPECT_EQ(MixerOut(), Events{});
    EXPECT_EQ(Value(Fader(2)), 100);
}
