#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <CheckBox.h>
#include <InputDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <MidiConsumer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>
#include <MidiRosterState.h>
#include <ZMidiEndpointTable.h>
#include <ZMidiRosterAgent.h>
#include <ZSlider.h>
#include <headless/HeadlessDisplay.h>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "ScratchFolder.h"
#include "TarvoApp.h"
#include "TarvoMixMenu.h"
#include "TarvoMixMessages.h"
#include "TarvoMixStore.h"
#include "TarvoMixes.h"
#include "TarvoNameView.h"
#include "TarvoNoticeView.h"
#include "TarvoNumberView.h"
#include "TarvoWindow.h"

using BPrivate::HeadlessDisplay;
using Events = std::vector<std::string>;

namespace {

// The program's application, running on a thread of the test process. Its first window
// opens from ReadyToRun as in the program; the tests open their own.
bool FirstWindowsPortsExist();

class MixerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("VELVANE_MIDI", "local", 1);
        setenv("VELVANE_DISPLAY", "headless", 1);
        fRuntime = std::make_unique<ScratchFolder>("velvane-mixer-test");
        fConfig = std::make_unique<ScratchFolder>("velvane-mixer-config");
        setenv("XDG_RUNTIME_DIR", fRuntime->Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", fConfig->Path().c_str(), 1);
        std::promise<void> ready;
        fThread = std::thread([&ready] {
            status_t status = B_OK;
            TarvoApp app(&status);
            ready.set_value();
            if (status == B_OK)
                app.Run();
        });
        ready.get_future().wait();
        // The roster agent would undo every connection of a mixer's output to this process'
        // own collector: these tests watch the output, so they run without it.
        while (ZMidiRosterAgent::MidiRosterAgent() == nullptr)
            snooze(1000);
        ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
        if (agent->Lock())
            agent->Quit();
        // The program's first window registers its ports a moment later; a test that took
        // them for its own window's would feed the wrong mixer.
        while (!FirstWindowsPortsExist())
            snooze(1000);
    }

    void TearDown() override
    {
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
        fThread.join();
        // (gtest never deletes its environments)
        fRuntime.reset();
        fConfig.reset();
    }

private:
    std::unique_ptr<ScratchFolder> fRuntime;
    std::unique_ptr<ScratchFolder> fConfig;
    std::thread fThread;
};

::testing::Environment* const sEnvironment =
    ::testing::AddGlobalTestEnvironment(new MixerEnvironment);

// Finds this process' endpoint of that name whose id is above `after` (so a new window's
// endpoints are told apart from earlier ones).
int32 FindEndpoint(const char* name, int32 after)
{
    int32 found = -1;
    int32 id = 0;
    while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
        if (id > after && strcmp(endpoint->Name(), name) == 0)
            found = id;
        endpoint->Release();
    }
    return found;
}

bool FirstWindowsPortsExist()
{
    return FindEndpoint("Velvane IN", 0) > 0 && FindEndpoint("Velvane OUT", 0) > 0;
}

int32 HighestEndpoint()
{
    int32 highest = 0;
    int32 id = 0;
    while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
        highest = id;
        endpoint->Release();
    }
    return highest;
}

} // namespace

// What a prompt hands to its window: the controller chosen.
class ChoiceRecorder : public BLooper
{
public:
    ChoiceRecorder() : BLooper("choices") {}
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        fChosen = message->GetInt32("controlNumber", -2);
        fArrived.notify_all();
    }
    // -1 when nothing came within `ms`.
    int32 Chosen(int ms)
    {
        std::unique_lock<std::mutex> lock(fLock);
        fArrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return fChosen != -1; });
        return fChosen;
    }

private:
    std::mutex fLock;
    std::condition_variable fArrived;
    int32 fChosen = -1;
};

class MixerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fDisplay = HeadlessDisplay::Get();
        ASSERT_NE(fDisplay, nullptr);
        int32 before = HighestEndpoint();
        fWindow = new TarvoWindow(BRect(100, 100, 400, 300), "Velvane");
        fWindow->Show();
        ASSERT_TRUE(fDisplay->Flush(fWindow));
        fTop = fWindow->FindView("Top View");
        ASSERT_NE(fTop, nullptr);

        fFeed = new BMidiLocalProducer("feed");
        fFeed->Register();
        fOut = new EventCollector;
        fOut->Register();
        fInputID = FindEndpoint("Velvane IN", before);
        fOutputID = FindEndpoint("Velvane OUT", before);
        BMidiConsumer* input = BMidiRoster::FindConsumer(fInputID);
        BMidiProducer* output = BMidiRoster::FindProducer(fOutputID);
        ASSERT_NE(input, nullptr);
        ASSERT_NE(output, nullptr);
        fFeed->Connect(input);
        output->Connect(fOut);
        input->Release();
        output->Release();
    }

    void TearDown() override
    {
        if (fWindow->Lock())
            fWindow->Quit();
        fFeed->Release();
        fOut->Release();
    }

    ZSlider* Fader(int32 channel) { return static_cast<ZSlider*>(fTop->ChildAt(2 * channel)); }
    BCheckBox* Box(int32 channel)
    {
        return static_cast<BCheckBox*>(fTop->ChildAt(2 * channel + 1));
    }
    ZSlider* Master() { return static_cast<ZSlider*>(fTop->ChildAt(32)); }

    // Values and states are read on the window's thread.
    int32 FaderValue(ZSlider* fader)
    {
        fDisplay->Flush(fWindow);
        fWindow->Lock();
        int32 value = fader->Value();
        fWindow->Unlock();
        return value;
    }

    // The consumer hands its notifications to a thread that posts them to the window a moment
    // after the events have passed: the value the fader comes to show, within the patience.
    int32 ShownValue(ZSlider* fader, int32 expected)
    {
        int32 value = FaderValue(fader);
        for (bigtime_t deadline = system_time() + 5000000;
             value != expected && system_time() < deadline; value = FaderValue(fader))
            snooze(1000);
        return value;
    }

    void Post(BMessage message)
    {
        fWindow->PostMessage(&message);
        fDisplay->Flush(fWindow);
    }

    // The mix messages go to the window's mixes, not to the window itself.
    void PostToMixes(BMessage message)
    {
        fWindow->PostMessage(&message, fWindow->Mixes());
        fDisplay->Flush(fWindow);
    }

    void Feed(std::vector<uchar> bytes)
    {
        fFeed->SprayData(bytes.data(), bytes.size(), false, system_time());
    }

    // Feeds a marker through the mixer, waits until the window has handled everything the
    // consumer posted before it, and returns what came out before the marker.
    Events Settle()
    {
        Feed({0xF6});
        Events out;
        while (out.empty() || out.back() != "Common F6 0 0") {
            Events more = fOut->WaitFor(1);
            if (more.empty())
                break;
            out.insert(out.end(), more.begin(), more.end());
        }
        fDisplay->Flush(fWindow);
        if (!out.empty())
            out.pop_back();
        return out;
    }

    void ClickBox(int32 channel, uint32 modifiers, uint32 buttons = B_PRIMARY_MOUSE_BUTTON)
    {
        fWindow->Lock();
        BPoint center = fTop->ConvertToParent(Box(channel)->Frame().LeftTop() + BPoint(6, 6));
        fWindow->Unlock();
        fDisplay->InjectMouseDown(fWindow, center, buttons, modifiers);
        fDisplay->InjectMouseUp(fWindow, center, 0, modifiers);
        fDisplay->Flush(fWindow);
    }

    std::string Muted()
    {
        fDisplay->Flush(fWindow);
        fWindow->Lock();
        std::string pattern;
        for (int32 channel = 0; channel < 16; channel++) {
            bool ticked = Box(channel)->Value() == 1;
            bool enabled = Fader(channel)->IsEnabled();
            EXPECT_EQ(ticked, enabled) << channel;
            pattern += ticked ? '.' : 'M';
        }
        fWindow->Unlock();
        return pattern;
    }

    HeadlessDisplay* fDisplay = nullptr;
    TarvoWindow* fWindow = nullptr;
    BView* fTop = nullptr;
    BMidiLocalProducer* fFeed = nullptr;
    EventCollector* fOut = nullptr;
    int32 fInputID = -1;
    int32 fOutputID = -1;
};

TEST_F(MixerWindowTest, LaysOutSixteenStripsAndTheMaster)
{
    fWindow->Lock();
    EXPECT_STREQ(fWindow->Title(), "Velvane (Volume)");
    ASSERT_EQ(fTop->CountChildren(), 33);
    float expectedLeft = 10;
    for (int32 channel = 0; channel < 16; channel++) {
        BRect fader = Fader(channel)->Frame();
        BRect box = Box(channel)->Frame();
        EXPECT_FLOAT_EQ(fader.left, expectedLeft) << channel;
        EXPECT_FLOAT_EQ(fader.top, 30);
        EXPECT_FLOAT_EQ(fader.Width(), 28);
        EXPECT_FLOAT_EQ(box.top, 9);
        EXPECT_FLOAT_EQ(box.bottom, 21);
        EXPECT_FLOAT_EQ(box.left, fader.left + (fader.Width() - 12) / 2 - 1);
        EXPECT_FLOAT_EQ(box.Width(), 12);
        EXPECT_EQ(Box(channel)->Value(), 1);
        EXPECT_STREQ(Fader(channel)->Name(), std::to_string(channel + 1).c_str());
        expectedLeft = fader.right + 10;
    }
    EXPECT_FLOAT_EQ(Master()->Frame().left, expectedLeft);
    EXPECT_STREQ(Master()->Name(), "M");
    BRect master = Master()->Frame();
    BPoint corner = fTop->ConvertToParent(master.RightBottom());
    EXPECT_FLOAT_EQ(fWindow->Bounds().Width(), corner.x + 10);
    EXPECT_FLOAT_EQ(fWindow->Bounds().Height(), corner.y + 10);
    // The panel is the window's first bounds moved down below the menu bar, not shrunk: it
    // keeps the window's height and follows it when the window takes its size.
    BRect top = fTop->Frame();
    EXPECT_FLOAT_EQ(top.left, 0);
    EXPECT_FLOAT_EQ(top.top, fWindow->KeyMenuBar()->Frame().bottom + 1);
    EXPECT_FLOAT_EQ(top.Width(), fWindow->Bounds().Width());
    EXPECT_FLOAT_EQ(top.Height(), fWindow->Bounds().Height());
    fWindow->Unlock();
    // The window shows the application's own icon.
    EXPECT_EQ(fDisplay->Info(HeadlessDisplay::SurfaceOf(fWindow)).iconWidth, 32);
}

TEST_F(MixerWindowTest, OffersTenControllersAndEmptyPortMenus)
{
    fWindow->Lock();
    BMenuBar* bar = fWindow->KeyMenuBar();
    ASSERT_NE(bar, nullptr);
    // The mixer's own menus, then "Mix" and "Control".
    ASSERT_EQ(bar->CountItems(), 5);
    EXPECT_STREQ(bar->ItemAt(0)->Label(), "Input");
    EXPECT_STREQ(bar->ItemAt(1)->Label(), "Output");
    EXPECT_STREQ(bar->ItemAt(2)->Label(), "CC");
    EXPECT_STREQ(bar->ItemAt(3)->Label(), "Mix");
    EXPECT_STREQ(bar->ItemAt(4)->Label(), "Control");
    BMenu* controllers = bar->FindItem("CC")->Submenu();
    const char* expected[] = {"Modulation",    "Breath controller", "Volume",        "Pan",
                              "Expression",    "Effects Depth",     "Tremolo Depth", "Chorus Depth",
                              "Celeste Depth", "Phaser Depth"};
    // Then any other controller, by number.
    ASSERT_EQ(controllers->CountItems(), 12);
    for (int32 i = 0; i < 10; i++) {
        EXPECT_STREQ(controllers->ItemAt(i)->Label(), expected[i]);
        EXPECT_FALSE(controllers->ItemAt(i)->IsMarked());
    }
    EXPECT_STREQ(controllers->ItemAt(11)->Label(), "Other…");
    EXPECT_EQ(bar->FindItem("Input")->Submenu()->CountItems(), 0);
    EXPECT_EQ(bar->FindItem("Output")->Submenu()->CountItems(), 0);
    fWindow->Unlock();
}

TEST_F(MixerWindowTest, FaderMessagesSendTheCurrentController)
{
    BMessage pan('ctrl');
    pan.AddInt32("controlNumber", 10);
    Post(pan);
    fWindow->Lock();
    EXPECT_STREQ(fWindow->Title(), "Velvane (Pan)");
    fWindow->Unlock();
    EXPECT_EQ(FaderValue(Fader(4)), 64);

    BMessage moved('hoge');
    moved.AddInt32("marrowfern:channel", 4);
    moved.AddInt32("be:value", 90);
    Post(moved);
    EXPECT_EQ(fOut->WaitFor(1), Events{"CC 4 10 90"});

    BMessage master('Mvol');
    master.AddInt32("be:value", 90);
    Post(master);
    EXPECT_EQ(fOut->WaitFor(1), Events{"SysEx 7F 7F 04 01 5A 5A"});
}

TEST_F(MixerWindowTest, ValuesFromOutsideTheFadersRangeAreHeldToIt)
{
    // Other processes may send any int32: the table, the fader and the bytes sent agree.
    struct Case
    {
        uint32 what;
        int32 value;
        const char* out;
        int32 fader; // channel 4's fader after a refresh from the table; -1 for the master
    } cases[] = {
        {'hoge', 200, "CC 4 7 127", 127},
        {'hoge', -5, "CC 4 7 0", 0},
        {'hoge', 1000, "CC 4 7 127", 127},
        {'Mvol', 1000, "SysEx 7F 7F 04 01 7F 7F", -1},
        {'Mvol', -3, "SysEx 7F 7F 04 01 00 00", -1},
    };
    for (const Case& c : cases) {
        BMessage message(c.what);
        message.AddInt32("be:value", c.value);
        if (c.what == 'hoge')
            message.AddInt32("marrowfern:channel", 4);
        Post(message);
        EXPECT_EQ(Settle(), Events{c.out}) << c.value;
        if (c.fader < 0)
            continue;
        BMessage refresh('nyan');
        refresh.AddInt8("marrowfern:channel", 4);
        Post(refresh);
        EXPECT_EQ(FaderValue(Fader(4)), c.fader) << c.value;
    }
}

TEST_F(MixerWindowTest, AMixKeepsTheMasterVolumeAsItWasSent)
{
    // Held to the fader's range as it goes out, a master from another process is kept so too,
    // not as its low seven bits.
    for (int32 value : {1000, -3, 90}) {
        BMessage master('Mvol');
        master.AddInt32("be:value", value);
        Post(master);
        fDisplay->InjectKey(fWindow, '1', B_COMMAND_KEY | B_SHIFT_KEY); // Store in A
        fDisplay->Flush(fWindow);
        Settle();
        fDisplay->InjectKey(fWindow, '1', B_COMMAND_KEY); // Recall A
        fDisplay->Flush(fWindow);
        std::string sent = value > 127 ? "7F 7F" : value < 0 ? "00 00" : "5A 5A";
        EXPECT_EQ(Settle(), Events{"SysEx 7F 7F 04 01 " + sent}) << value;
    }
}

TEST_F(MixerWindowTest, ChannelsOutsideTheSixteenAreReportedAndIgnored)
{
    for (int32 channel : {16, 99, -5, -1}) {
        BMessage message('hoge');
        message.AddInt32("be:value", 50);
        message.AddInt32("marrowfern:channel", channel);
        testing::internal::CaptureStderr();
        Post(message);
        std::string output = testing::internal::GetCapturedStderr();
        EXPECT_EQ(output, "ERROR: channel " + std::to_string(channel) + " is outside 0..15\n");
        EXPECT_EQ(Settle(), Events{}) << channel;
    }
    // No channel's value changed: every fader still shows the default Volume.
    for (int32 channel = 0; channel < 16; channel++) {
        BMessage refresh('nyan');
        refresh.AddInt8("marrowfern:channel", channel);
        Post(refresh);
        EXPECT_EQ(FaderValue(Fader(channel)), 100) << channel;
    }
}

TEST_F(MixerWindowTest, MalformedCommandsReportOrAreIgnored)
{
    struct Case
    {
        uint32 what;
        const char* field;
        bool reported;
    } cases[] = {
        {'hoge', "marrowfern:channel", true}, // no value
        {'Mvol', nullptr, true},
        {'nyan', nullptr, true},
        {'chck', nullptr, false},
        {'ctrl', nullptr, false},
    };
    for (const Case& c : cases) {
        BMessage message(c.what);
        if (c.field != nullptr)
            message.AddInt32(c.field, 1);
        testing::internal::CaptureStderr();
        Post(message);
        std::string output = testing::internal::GetCapturedStderr();
        if (c.reported)
            EXPECT_EQ(output, "ERROR: Name not found\n")
                << std::string(reinterpret_cast<const char*>(&c.what), 4);
        else
            EXPECT_EQ(output, "");
    }
    BMessage unknown('ctrl');
    unknown.AddInt32("controlNumber", 200);
    Post(unknown);
    fWindow->Lock();
    EXPECT_STREQ(fWindow->Title(), "Velvane (Volume)");
    fWindow->Unlock();
}

TEST_F(MixerWindowTest, AnyOtherControllerIsShownNamedFollowedAndKeptByAMix)
{
    struct Case
    {
        int32 controller;
        const char* title;
    };
    const Case kCases[] = {{74, "Velvane (Cutoff)"},
                           {64, "Velvane (Sustain)"},
                           {33, "Velvane (CC 33)"},
                           {119, "Velvane (CC 119)"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.controller);
        BMessage chosen('ctrl');
        chosen.AddInt32("controlNumber", c.controller);
        Post(chosen);
        fWindow->Lock();
        EXPECT_STREQ(fWindow->Title(), c.title);
        fWindow->Unlock();
        // Followed from upstream, and sent from the faders.
        Feed({0xB3, uint8(c.controller), 77});
        EXPECT_EQ(ShownValue(Fader(3), 77), 77);
        Settle();
        BMessage moved('hoge');
        moved.AddInt32("marrowfern:channel", 5);
        moved.AddInt32("be:value", 12);
        Post(moved);
        EXPECT_EQ(Settle(), Events{"CC 5 " + std::to_string(c.controller) + " 12"});
    }
    // A mix keeps the controller as it keeps the ten.
    fDisplay->InjectKey(fWindow, '1', B_COMMAND_KEY | B_SHIFT_KEY);
    fDisplay->Flush(fWindow);
    BMessage volume('ctrl');
    volume.AddInt32("controlNumber", 7);
    Post(volume);
    fDisplay->InjectKey(fWindow, '1', B_COMMAND_KEY);
    fDisplay->Flush(fWindow);
    Settle();
    fWindow->Lock();
    EXPECT_STREQ(fWindow->Title(), "Velvane (CC 119)");
    fWindow->Unlock();
}

TEST_F(MixerWindowTest, TheOtherControllerPromptTakesOnlyWhatAFaderMaySend)
{
    struct Case
    {
        const char* typed;
        int32 chosen; // -1: refused, the prompt stays
    };
    const Case kCases[] = {{"74", 74},  {"1", 1},    {"119", 119}, {"0", -1},
                           {"6", -1},   {"32", -1},  {"38", -1},   {"98", -1},
                           {"101", -1}, {"120", -1}, {"", -1},     {"7x4", 74}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        ChoiceRecorder* target = new ChoiceRecorder;
        target->Run();
        BWindow* prompt = new BWindow(BRect(0, 0, 259, 80), "Other Controller",
                                      B_TITLED_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL, 0);
        auto* view = new TarvoNumberView(prompt->Bounds(), BMessenger(target), 'ctrl');
        prompt->AddChild(view);
        prompt->Show();
        for (const char* key = c.typed; *key != '\0'; key++)
            fDisplay->InjectKey(prompt, *key);
        fDisplay->InjectKey(prompt, B_ENTER);
        if (c.chosen < 0) {
            // Still open: it said why instead.
            fDisplay->Flush(prompt);
            prompt->Lock();
            EXPECT_GT(view->Problem().Length(), 0) << "the prompt does not say why";
            prompt->Unlock();
            fDisplay->InjectKey(prompt, B_ESCAPE);
            EXPECT_EQ(-1, target->Chosen(100));
        } else {
            EXPECT_EQ(c.chosen, target->Chosen(5000));
        }
        target->Lock();
        target->Quit();
    }
}

TEST_F(MixerWindowTest, WhatWentWrongIsShownInTheWindowAsWellAsOnTheTerminal)
{
    fWindow->Lock();
    EXPECT_TRUE(fWindow->Notice()->IsHidden());
    fWindow->Unlock();
    testing::internal::CaptureStderr();
    BMessage recall(kRecallFile);
    recall.AddString(kMixPathField, "/nonexistent/song.mix");
    BMessenger(fWindow->Mixes()).SendMessage(&recall);
    fDisplay->Flush(fWindow);
    std::string said;
    for (int i = 0; i < 200; i++) {
        fWindow->Lock();
        said = fWindow->Notice()->Text().String();
        fWindow->Unlock();
        if (!said.empty())
            break;
        snooze(10000);
    }
    std::string terminal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, said.find("Mix not recalled: ")) << said;
    EXPECT_EQ(said + "\n", terminal);
    // Its moment is not over yet: a too early end leaves it.
    fWindow->PostMessage(TarvoNoticeView::kExpired);
    fDisplay->Flush(fWindow);
    fWindow->Lock();
    EXPECT_FALSE(fWindow->Notice()->IsHidden());
    fWindow->Unlock();
}

TEST_F(MixerWindowTest, IncomingValuesMoveTheFadersWithoutEcho)
{
    Feed({0xB0, 7, 33});
    Settle();
    EXPECT_EQ(ShownValue(Fader(0), 33), 33);
    Feed({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    Settle();
    for (int32 channel = 0; channel < 16; channel++)
        EXPECT_EQ(ShownValue(Fader(channel), 100), 100) << channel;
    EXPECT_EQ(ShownValue(Master(), 127), 127);
    Feed({0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x20, 0xF7});
    Settle();
    EXPECT_EQ(ShownValue(Master(), 32), 32);
    EXPECT_EQ(FaderValue(Fader(0)), 100);
    // Nothing but what was fed came out: setting a fader sends nothing.
    EXPECT_EQ(Settle(), Events{});
}

TEST_F(MixerWindowTest, MuteBoxesMuteSoloAndIsolate)
{
    ClickBox(2, 0);
    EXPECT_EQ(Muted(), "..M.............");
    ClickBox(2, 0);
    EXPECT_EQ(Muted(), "................");
    ClickBox(2, B_OPTION_KEY);
    EXPECT_EQ(Muted(), "MM.MMMMMMMMMMMMM");
    ClickBox(6, B_OPTION_KEY);
    EXPECT_EQ(Muted(), "MMMMMM.MMMMMMMMM");
    ClickBox(2, B_COMMAND_KEY);
    EXPECT_EQ(Muted(), "..M.............");
    ClickBox(2, B_OPTION_KEY | B_COMMAND_KEY);
    EXPECT_EQ(Muted(), "MM.MMMMMMMMMMMMM");

    // A muted fader still follows its channel.
    Feed({0xB0, 7, 12});
    Settle();
    EXPECT_EQ(ShownValue(Fader(0), 12), 12);
    // And the muted channel's notes are dropped.
    Feed({0x90, 60, 100, 0x92, 61, 100});
    EXPECT_EQ(Settle(), (Events{"NoteOn 2 61 100"}));
}

TEST_F(MixerWindowTest, SoloNeedsNoAltAndSoloingAgainBringsTheMutesBack)
{
    ClickBox(9, 0);
    EXPECT_EQ(Muted(), ".........M......");
    ClickBox(2, 0, B_TERTIARY_MOUSE_BUTTON);
    EXPECT_EQ(Muted(), "MM.MMMMMMMMMMMMM");
    // From one solo to another, then the same channel again: the mutes from before the first.
    ClickBox(5, B_OPTION_KEY);
    EXPECT_EQ(Muted(), "MMMMM.MMMMMMMMMM");
    ClickBox(5, 0, B_TERTIARY_MOUSE_BUTTON);
    EXPECT_EQ(Muted(), ".........M......");

    // S on the focused box solos too.
    fWindow->Lock();
    Box(7)->MakeFocus(true);
    fWindow->Unlock();
    fDisplay->InjectKey(fWindow, 's');
    EXPECT_EQ(Muted(), "MMMMMMM.MMMMMMMM");
    fDisplay->InjectKey(fWindow, 'S');
    EXPECT_EQ(Muted(), ".........M......");

    // A mute changed by hand while soloed leaves no solo to undo: soloing again solos.
    ClickBox(2, B_OPTION_KEY);
    ClickBox(4, 0);
    EXPECT_EQ(Muted(), "MM.M.MMMMMMMMMMM");
    ClickBox(2, B_OPTION_KEY);
    EXPECT_EQ(Muted(), "MM.MMMMMMMMMMMMM");
}

TEST_F(MixerWindowTest, NewMessageOpensAnotherMixerWithItsOwnPorts)
{
    int32 before = HighestEndpoint();
    size_t windows = fDisplay->Surfaces(BPrivate::kWindowSurface).size();
    be_app_messenger.SendMessage('New ');
    bool opened = false;
    for (int i = 0; i < 1000 && !opened; i++) {
        opened = FindEndpoint("Velvane IN", before) > 0 && FindEndpoint("Velvane OUT", before) > 0;
        snooze(5000);
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(fDisplay->Surfaces(BPrivate::kWindowSurface).size(), windows + 1);
}

TEST_F(MixerWindowTest, OutputConnectedToItsOwnInputIsUndone)
{
    ASSERT_TRUE(be_app->Lock());
    ZMidiRosterAgent::InitMidiRosterAgent();
    be_app->Unlock();

    BMidiProducer* output = BMidiRoster::FindProducer(fOutputID);
    BMidiConsumer* input = BMidiRoster::FindConsumer(fInputID);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(output->Connect(input), B_OK);
    bool undone = false;
    for (int i = 0; i < 2000 && !undone; i++) {
        undone = !output->IsConnected(input);
        snooze(5000);
    }
    EXPECT_TRUE(undone);
    // The connection to a consumer that existed before the agent came stays.
    EXPECT_TRUE(output->IsConnected(fOut));
    output->Release();
    input->Release();

    ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
    if (agent != nullptr && agent->Lock())
        agent->Quit();
}

TEST_F(MixerWindowTest, OutputConnectedToItsOwnInputIsUndoneByABusyAgent)
{
    ASSERT_TRUE(be_app->Lock());
    ZMidiRosterAgent::InitMidiRosterAgent();
    be_app->Unlock();
    ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
    ASSERT_NE(agent, nullptr);

    // The agent's thread waits for its lock meanwhile, so its queue fills up and stays full.
    ASSERT_TRUE(agent->Lock());
    status_t status = B_OK;
    for (int i = 0; i < 100000 && status == B_OK; i++)
        status = agent->PostMessage('fill');
    EXPECT_EQ(status, B_WOULD_BLOCK);
    BMidiProducer* output = BMidiRoster::FindProducer(fOutputID);
    BMidiConsumer* input = BMidiRoster::FindConsumer(fInputID);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(output->Connect(input), B_OK);
    agent->Unlock();

    bool undone = false;
    for (int i = 0; i < 2000 && !undone; i++) {
        undone = !output->IsConnected(input);
        snooze(5000);
    }
    EXPECT_TRUE(undone);
    output->Release();
    input->Release();
    agent = ZMidiRosterAgent::MidiRosterAgent();
    if (agent != nullptr && agent->Lock())
        agent->Quit();
}

TEST_F(MixerWindowTest, PortMenusAreTheBarsOwnWhateverThePortsAreCalled)
{
    ASSERT_TRUE(be_app->Lock());
    ZMidiRosterAgent::InitMidiRosterAgent();
    be_app->Unlock();
    // Ports of another program; one producer bears the name of the other menu.
    BPrivate::MidiRosterState& state = BPrivate::MidiRosterState::Default();
    int32 producer = state.NewEndpointID();
    int32 consumer = state.NewEndpointID();
    state.RemoteRegistered(producer, true, "Output", nullptr);
    state.RemoteRegistered(consumer, false, "Synth", nullptr);
    bool known = false;
    for (int i = 0; i < 2000 && !known; i++) {
        ZMidiEndpointInfoMap table = ZMidiEndpointInfosSnapshot();
        known = table.count(producer) != 0 && table.count(consumer) != 0 &&
                table[producer].ID() == producer && table[consumer].ID() == consumer;
        snooze(5000);
    }
    EXPECT_TRUE(known);

    // Twice: the second rebuild starts from menus that already hold such items.
    auto labels = [](BMenu* menu) {
        std::string text;
        for (int32 i = 0; menu != nullptr && i < menu->CountItems(); i++)
            text += std::string(i == 0 ? "" : ", ") + menu->ItemAt(i)->Label();
        return text;
    };
    for (int round = 0; round < 2; round++) {
        fWindow->Lock();
        fWindow->MenusBeginning();
        BMenuBar* bar = fWindow->KeyMenuBar();
        std::string input = labels(bar->ItemAt(0)->Submenu());
        std::string output = labels(bar->ItemAt(1)->Submenu());
        fWindow->Unlock();
        EXPECT_EQ(input, "Output") << round;
        EXPECT_EQ(output, "Synth") << round;
    }

    state.RemoteUnregistered(producer);
    state.RemoteUnregistered(consumer);
    ZMidiRosterAgent* agent = ZMidiRosterAgent::MidiRosterAgent();
    if (agent != nullptr && agent->Lock())
        agent->Quit();
}

TEST_F(MixerWindowTest, CtrlPStopsTheNoteThatPassedAndEveryChannel)
{
    Feed({0x90, 61, 100, 0x93, 62, 100, 0x83, 62, 0});
    Settle();
    fDisplay->InjectKey(fWindow, 'p', B_COMMAND_KEY);
    fDisplay->Flush(fWindow);
    Events out = fOut->WaitFor(49);
    ASSERT_EQ(out.size(), 49u);
    EXPECT_EQ(out[0], "NoteOff 0 61 64");
    EXPECT_EQ(out[1], "CC 0 120 0");
    EXPECT_EQ(out[48], "CC 15 121 0");
    EXPECT_EQ(Settle(), Events{});
}

namespace {

// Waits (with a watchdog) until `done` holds on the window's thread.
template <typename Condition> bool WaitOnWindow(BWindow* window, Condition done)
{
    for (int i = 0; i < 1000; i++) {
        window->Lock();
        bool holds = done();
        window->Unlock();
        if (holds)
            return true;
        snooze(5000);
    }
    return false;
}

} // namespace

TEST_F(MixerWindowTest, StripsLightWhileTheirChannelsCarryEvents)
{
    ClickBox(6, 0);
    Feed({0x93, 60, 100, 0x96, 61, 100}); // channel 7 is muted: its note is dropped, yet played
    EXPECT_TRUE(WaitOnWindow(fWindow, [&] {
        return Fader(3)->Activity() == ZSlider::kFirstLight &&
               Fader(6)->Activity() == ZSlider::kFirstLight;
    }));
    fWindow->Lock();
    EXPECT_EQ(Fader(2)->Activity(), 0u);
    EXPECT_EQ(Master()->Activity(), 0u);
    fWindow->Unlock();

    Feed({0xF0, 0x7D, 0x01, 0xF7, 0xF8});
    EXPECT_TRUE(WaitOnWindow(fWindow, [&] {
        return Master()->Activity() == (ZSlider::kFirstLight | ZSlider::kSecondLight);
    }));
    // A moment later every light is out again.
    EXPECT_TRUE(WaitOnWindow(fWindow, [&] {
        uint32 lit = Master()->Activity();
        for (int32 channel = 0; channel < 16; channel++)
            lit |= Fader(channel)->Activity();
        return lit == 0;
    }));
    // And comes back for the next event.
    Feed({0xEF, 0, 64});
    EXPECT_TRUE(WaitOnWindow(fWindow, [&] { return Fader(15)->Activity() != 0; }));
}

TEST_F(MixerWindowTest, FadersShowTheirNumberAndReadIncomingValues)
{
    fWindow->Lock();
    for (int32 channel = 0; channel < 16; channel++)
        EXPECT_FALSE(Fader(channel)->IsReadoutShown()) << channel;
    fWindow->Unlock();

    Feed({0xB5, 7, 99});
    Settle();
    // The value reaches the window from the notifier's thread, a moment after the event.
    ASSERT_EQ(ShownValue(Fader(5), 99), 99);
    fWindow->Lock();
    EXPECT_TRUE(Fader(5)->IsReadoutShown());
    EXPECT_FALSE(Fader(4)->IsReadoutShown());
    EXPECT_EQ(Fader(5)->Readout(), ZSlider::kValueReadout);
    fWindow->Unlock();

    BMessage pan('ctrl');
    pan.AddInt32("controlNumber", 10);
    Post(pan);
    fWindow->Lock();
    EXPECT_EQ(Fader(0)->Readout(), ZSlider::kPanReadout);
    EXPECT_EQ(Master()->Readout(), ZSlider::kValueReadout);
    fWindow->Unlock();
    BMessage volume('ctrl');
    volume.AddInt32("controlNumber", 7);
    Post(volume);
    fWindow->Lock();
    EXPECT_EQ(Fader(0)->Readout(), ZSlider::kValueReadout);
    fWindow->Unlock();
}

TEST_F(MixerWindowTest, SlotsSwitchBetweenTwoMixesAndSendWhatTheyHold)
{
    Feed({0xB0, 7, 33, 0xB3, 10, 20, 0xB1, 0, 5, 0xB2, 121, 0, 0xB4, 91, 48, 0xB5, 101, 0});
    Feed({0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x50, 0xF7});
    Settle();
    // The window keeps the master volume it was told of: the mix stored holds what it shows.
    ASSERT_EQ(ShownValue(Master(), 0x50), 0x50);
    fDisplay->InjectKey(fWindow, '1', B_COMMAND_KEY | B_SHIFT_KEY); // Store in A
    fDisplay->Flush(fWindow);
    Feed({0xB0, 7, 100});
    Settle();
    ASSERT_EQ(ShownValue(Fader(0), 100), 100);
    fDisplay->InjectKey(fWindow, '2', B_COMMAND_KEY); // B is empty: nothing happens
    EXPECT_EQ(Settle(), Events{});

    fDisplay->InjectKey(fWindow, '1', B_COMMAND_KEY); // Recall A
    fDisplay->Flush(fWindow);
    // Bank Select, Reset All Controllers and the parameter number are never sent.
    Events expected = {"CC 0 7 33", "CC 3 10 20", "CC 4 91 48", "SysEx 7F 7F 04 01 50 50"};
    EXPECT_EQ(fOut->WaitFor(expected.size()), expected);
    EXPECT_EQ(FaderValue(Fader(0)), 33);
    EXPECT_EQ(FaderValue(Master()), 0x50);
    EXPECT_EQ(Settle(), Events{});

    // Send Mix sends the current mix again.
    fDisplay->InjectKey(fWindow, 'm', B_COMMAND_KEY);
    fDisplay->Flush(fWindow);
    EXPECT_EQ(fOut->WaitFor(expected.size()), expected);
}

TEST_F(MixerWindowTest, SavedMixIsAReadableFileListedInTheMenuAndRecalled)
{
    Feed({0xB2, 7, 61});
    Settle();
    // Ctrl+S asks for a name in a window of its own; the name comes back in 'Msav'.
    size_t windows = fDisplay->Surfaces(BPrivate::kWindowSurface).size();
    fDisplay->InjectKey(fWindow, 's', B_COMMAND_KEY);
    fDisplay->Flush(fWindow);
    EXPECT_EQ(fDisplay->Surfaces(BPrivate::kWindowSurface).size(), windows + 1);
    BString name = "Verse 2";
    BMessage save(kSaveMix);
    save.AddString("name", name.String());
    PostToMixes(save);
    BString path = TarvoMixStore::Directory();
    path << "/" << name << ".mix";
    FILE* file = fopen(path.String(), "r");
    ASSERT_NE(file, nullptr) << path.String();
    char text[4096] = {};
    fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    EXPECT_NE(strstr(text, "\ncc 7 - - 61 - - - - - - - - - - - - -\n"), nullptr) << text;

    Feed({0xB2, 7, 5});
    Settle();
    fWindow->Lock();
    fWindow->MenusBeginning();
    BMenu* mixes = fWindow->KeyMenuBar()->FindItem("Mix")->Submenu();
    BMenu* recall = mixes->FindItem("Recall Mix")->Submenu();
    BMenuItem* item = recall->FindItem(name.String());
    ASSERT_NE(item, nullptr);
    item->Invoke();
    fWindow->Unlock();
    EXPECT_EQ(fOut->WaitFor(1), Events{"CC 2 7 61"});
    EXPECT_EQ(FaderValue(Fader(2)), 61);
}

TEST_F(MixerWindowTest, DroppedMixFileIsRecalledAndADamagedOneChangesNothing)
{
    std::string directory = getenv("XDG_CONFIG_HOME");
    std::string good = directory + "/dropped.mix";
    std::string bad = directory + "/damaged.mix";
    FILE* file = fopen(good.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("velvane-mix 1\nmuted 4\ncc 10 - 30 - - - - - - - - - - - - - -\n", file);
    fclose(file);
    file = fopen(bad.c_str(), "w");
    fputs("velvane-mix 1\nmuted 1 2\ncc 10 300 - - - - - - - - - - - - - - -\n", file);
    fclose(file);

    fWindow->Lock();
    BPoint where = fTop->ConvertToParent(Fader(5)->Frame().LeftTop() + BPoint(10, 50));
    fWindow->Unlock();
    testing::internal::CaptureStderr();
    fDisplay->InjectFileDrop(fWindow, where, good.c_str());
    fDisplay->Flush(fWindow);
    EXPECT_EQ(fOut->WaitFor(1), Events{"CC 1 10 30"});
    EXPECT_EQ(Muted(), "...M............");
    fDisplay->InjectFileDrop(fWindow, where, bad.c_str());
    fDisplay->Flush(fWindow);
    EXPECT_EQ(Settle(), Events{});
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("damaged.mix: line 3: values are 0..127 or -, not \"300\"\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(Muted(), "...M............");
}

TEST_F(MixerWindowTest, CheckedItemSendsTheMixWhenTheOutputIsConnected)
{
    Feed({0xB6, 11, 70});
    Settle();
    PostToMixes(BMessage(kOutputConnected));
    EXPECT_EQ(Settle(), Events{}) << "off at first";

    PostToMixes(BMessage(kSendOnConnect));
    fWindow->Lock();
    BMenu* mixes = fWindow->KeyMenuBar()->FindItem("Mix")->Submenu();
    EXPECT_TRUE(mixes->FindItem("Send Mix on Connect")->IsMarked());
    fWindow->Unlock();
    PostToMixes(BMessage(kOutputConnected));
    EXPECT_EQ(fOut->WaitFor(1), Events{"CC 6 11 70"});

    PostToMixes(BMessage(kSendOnConnect));
    PostToMixes(BMessage(kOutputConnected));
    EXPECT_EQ(Settle(), Events{});
}

namespace {

// Takes what a name prompt sends to its mixer window.
class SaveCollector : public BLooper
{
public:
    SaveCollector() : BLooper("save collector") { Run(); }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kSaveMix) {
            std::lock_guard<std::mutex> lock(fLock);
            fNames.push_back(message->GetString("name", "?"));
            message->SendReply(kMixSaved);
        }
    }
    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fNames;
    }

private:
    std::mutex fLock;
    std::vector<std::string> fNames;
};

} // namespace

TEST_F(MixerWindowTest, NamePromptTakesOnlyWhatAMixNameMayHold)
{
    SaveCollector* collector = new SaveCollector;
    // '<' is Backspace; every sequence ends with Enter or Escape, which close the prompt.
    auto type = [&](const char* keys) {
        BWindow* prompt = new BWindow(BRect(50, 50, 309, 114), "Save Mix", B_TITLED_WINDOW_LOOK,
                                      B_FLOATING_APP_WINDOW_FEEL, 0);
        prompt->AddChild(new TarvoNameView(prompt->Bounds(), "Mix 3", BMessenger(collector)));
        prompt->Show();
        fDisplay->Flush(prompt);
        for (const char* key = keys; *key != '\0'; key++)
            fDisplay->InjectKey(prompt, *key == '<' ? int32(B_BACKSPACE) : int32(*key));
    };
    // Each prompt is a window of its own, so the next one is typed into only once the
    // name before it has arrived: two windows' messages may cross.
    auto await = [&](size_t count) {
        for (int i = 0; i < 200 && collector->Names().size() < count; i++)
            snooze(5000);
    };
    type("<<<<<<Verse/:2\n"); // '/' and ':' are refused
    await(1);
    type("\n"); // the offered name as it is
    await(2);
    type("xyz\x1b");     // Escape: nothing
    type("<<<<<\n\x1b"); // no name: Enter does nothing
    snooze(50000);
    EXPECT_EQ(collector->Names(), (std::vector<std::string>{"Verse2", "Mix 3"}));
    if (collector->Lock())
        collector->Quit();
}

TEST_F(MixerWindowTest, RecalledMixSendsEveryMessageAndAMasterOfZero)
{
    // Four controllers on every channel: more than a few bursts of the paced sender.
    std::string directory = getenv("XDG_CONFIG_HOME");
    std::string path = directory + "/many.mix";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("velvane-mix 1\nmaster 0\n", file);
    Events expected;
    for (int controller : {1, 10, 11, 91}) {
        fprintf(file, "cc %d", controller);
        for (int channel = 0; channel < 16; channel++) {
            fprintf(file, " %d", channel + controller % 7);
            expected.push_back("CC " + std::to_string(channel) + " " + std::to_string(controller) +
                               " " + std::to_string(channel + controller % 7));
        }
        fputs("\n", file);
    }
    fclose(file);
    expected.push_back("SysEx 7F 7F 04 01 00 00");

    fWindow->Lock();
    BPoint where = fTop->ConvertToParent(Fader(5)->Frame().LeftTop() + BPoint(10, 50));
    fWindow->Unlock();
    fDisplay->InjectFileDrop(fWindow, where, path.c_str());
    fDisplay->Flush(fWindow);
    Events out;
    while (out.size() < expected.size()) {
        Events more = fOut->WaitFor(expected.size() - out.size());
        if (more.empty())
            break;
        out.insert(out.end(), more.begin(), more.end());
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Settle(), Events{});
    remove(path.c_str());
}

namespace {

std::string FileText(const BString& path)
{
    std::string text;
    if (FILE* file = fopen(path.String(), "r")) {
        char buffer[4096];
        size_t length = fread(buffer, 1, sizeof(buffer), file);
        text.assign(buffer, length);
        fclose(file);
    }
    return text;
}

} // namespace

class NamePromptTest : public MixerWindowTest
{
protected:
    // A prompt aimed at the window's mixes, as Save Mix opens it.
    void Open(const char* name)
    {
        fPrompt = new BWindow(BRect(50, 50, 349, 50 + TarvoNameView::kHeight - 1), "Save Mix",
                              B_TITLED_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL, 0);
        fView = new TarvoNameView(fPrompt->Bounds(), name, BMessenger(fWindow->Mixes()));
        fPrompt->AddChild(fView);
        fPrompt->Show();
        fDisplay->Flush(fPrompt);
        fPromptMessenger = BMessenger(fPrompt);
    }
    void Type(int32 key) { fDisplay->InjectKey(fPrompt, key); }
    // Enter, where the prompt is to stay: once the prompt has taken it, the answer shown is
    // the one to this Enter.
    void Enter()
    {
        Type(B_ENTER);
        fDisplay->Flush(fPrompt);
    }
    bool Closed()
    {
        for (int i = 0; i < 1000 && fPromptMessenger.IsValid(); i++)
            snooze(5000);
        return !fPromptMessenger.IsValid();
    }
    // Waits for the prompt's answer, or for it to close ("closed").
    std::string Answer()
    {
        for (int i = 0; i < 1000; i++) {
            if (!fPromptMessenger.IsValid())
                return "closed";
            if (fPromptMessenger.LockTargetWithTimeout(100000) == B_OK) {
                std::string answer = fView->Answer().String();
                fPrompt->Unlock();
                if (!answer.empty())
                    return answer;
            }
            snooze(5000);
        }
        return "no answer";
    }

    BWindow* fPrompt = nullptr;
    TarvoNameView* fView = nullptr;
    BMessenger fPromptMessenger;
};

TEST_F(NamePromptTest, ATakenNameIsReplacedOnlyWhenEnterComesAgain)
{
    BString path = TarvoMixStore::Directory();
    path << "/Take 1.mix";
    remove(path.String());
    Feed({0xB2, 7, 61});
    Settle();
    Open("Take 1");
    Type(B_ENTER);
    EXPECT_TRUE(Closed());
    EXPECT_NE(FileText(path).find("\ncc 7 - - 61 "), std::string::npos) << FileText(path);

    Feed({0xB2, 7, 5});
    Settle();
    Open("Take 1");
    Enter();
    EXPECT_EQ(Answer(), "\"Take 1\" exists: Enter again replaces it");
    EXPECT_NE(FileText(path).find("\ncc 7 - - 61 "), std::string::npos) << "kept";
    // A name changed and changed back is asked about again.
    Type('x');
    Type(B_BACKSPACE);
    fDisplay->Flush(fPrompt);
    EXPECT_EQ(fView->Answer(), "") << "an edit ends the question";
    Enter();
    EXPECT_EQ(Answer(), "\"Take 1\" exists: Enter again replaces it");
    Type(B_ENTER);
    EXPECT_TRUE(Closed());
    EXPECT_NE(FileText(path).find("\ncc 7 - - 5 "), std::string::npos) << FileText(path);
    remove(path.String());
}

TEST_F(NamePromptTest, AFailedSaveIsSaidInThePromptWhichStays)
{
    // A folder where the mix's file would go: nothing can be written over it.
    BString path = TarvoMixStore::Directory();
    std::filesystem::create_directories(path.String());
    path << "/Stuck.mix";
    ASSERT_EQ(mkdir(path.String(), 0700), 0);
    BString inside(path);
    inside << "/keep";
    fclose(fopen(inside.String(), "w"));

    testing::internal::CaptureStderr();
    Open("Stuck");
    Enter();
    EXPECT_EQ(Answer(), "\"Stuck\" exists: Enter again replaces it");
    Enter();
    std::string answer = Answer();
    EXPECT_EQ(answer.rfind("Not saved: ", 0), 0u) << answer;
    EXPECT_NE(answer.find("Stuck.mix"), std::string::npos) << answer;
    EXPECT_TRUE(fPromptMessenger.IsValid()) << "the prompt stays for another name";
    // The name can be changed and saved.
    Type('2');
    fDisplay->Flush(fPrompt);
    Type(B_ENTER);
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(TarvoMixStore::Exists("Stuck2"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    remove(inside.String());
    rmdir(path.String());
    BString saved = TarvoMixStore::Directory();
    saved << "/Stuck2.mix";
    remove(saved.String());
}

TEST_F(NamePromptTest, WithoutAnyoneToTellAFailureGoesToTheTerminal)
{
    BString path = TarvoMixStore::Directory();
    std::filesystem::create_directories(path.String());
    path << "/Kept.mix";
    FILE* file = fopen(path.String(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    testing::internal::CaptureStderr();
    BMessage save(kSaveMix);
    save.AddString(kMixNameField, "Kept");
    PostToMixes(save);
    Settle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Mix not saved: \"Kept\" exists\n");
    EXPECT_EQ(FileText(path), "") << "not written over";
    remove(path.String());
}
