#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/uuid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "ExternalClient.h"
#include "JackServer.h"
#include "MixerRig.h"
#include "MixerScenarios.h"
#include "MixerWindow.h"
#include "PopupMenu.h"
#include "Tools.h"
#include "Velvane.h"
#include "Waiting.h"
#include "XServer.h"

// The mixer in a real MIDI graph: a private JACK server, the program on a private X
// server, and another JACK client that plays into the mixer and listens to what comes out.

namespace {

using Bytes = ExternalClient::Bytes;
using Events = std::vector<Bytes>;

const char* const kMixerTitle = "^Velvane \\(Volume\\)$";
const Bytes kMarker = {0xF6}; // Tune Request: passes through, changes nothing

class JackMixerTest : public MixerRig
{
protected:
    void SetUp() override
    {
        VELVANE_REQUIRE(missing_tools({"xdotool", "import", "jackd"}));
        std::string reason;
        VELVANE_REQUIRE(XServer::Shared().Start(&reason) ? "" : reason);
        VELVANE_REQUIRE(JackServer::Default().StartShared(&reason) ? "" : reason);
        ASSERT_TRUE(Client().Open("e2e-client"));
        fMixer = std::make_unique<Velvane>(X().Display(), "jack");
        ASSERT_TRUE(fMixer->Launch());
        std::vector<std::string> windows = X().WaitForWindows(kMixerTitle, 1, 15000);
        ASSERT_EQ(windows.size(), 1u) << fMixer->Log();
        fWindow =
            std::make_unique<MixerWindow>(X(), windows[0], fMixer->RuntimeDir() + "/shot.png");
        ASSERT_TRUE(WaitForPort("velvane:Velvane IN")) << fMixer->Log();
        ASSERT_TRUE(WaitForPort("velvane:Velvane OUT")) << fMixer->Log();
        ASSERT_TRUE(fWindow->Measure()) << "no mute box in the window";
        Connect(Client().OutName(), "velvane:Velvane IN");
        Connect("velvane:Velvane OUT", Client().InName());
        Client().Clear();
    }

    void TearDown() override
    {
        if (fKeys != nullptr)
            jack_client_close(fKeys);
        fWindow.reset();
        // A mixer that died says why (its log), rather than the next step failing for it.
        if (fMixer != nullptr && !HasFatalFailure()) {
            EXPECT_TRUE(fMixer->Process().Running()) << "the mixer is gone\n" << fMixer->Log();
        }
        fMixer.reset();
        if (Client().Client() != nullptr)
            Client().Clear();
    }

    static ExternalClient& Client() { return ExternalClient::Shared(); }

    bool WaitForPort(const std::string& name)
    {
        for (int i = 0; i < 300; i++) {
            if (jack_port_by_name(Client().Client(), name.c_str()) != nullptr)
                return true;
            Pause(20);
        }
        return false;
    }

    bool WaitForPortGone(const std::string& name)
    {
        for (int i = 0; i < 1000; i++) {
            if (jack_port_by_name(Client().Client(), name.c_str()) == nullptr)
                return true;
            Pause(20);
        }
        return false;
    }

    // The port's pretty name, which its owner publishes a moment after registering it.
    std::string PrettyName(const std::string& port)
    {
        for (int i = 0; i < 150; i++) {
            jack_port_t* found = jack_port_by_name(Client().Client(), port.c_str());
            char* value = nullptr;
            char* type = nullptr;
            if (found != nullptr &&
                jack_get_property(jack_port_uuid(found), JACK_METADATA_PRETTY_NAME, &value,
                                  &type) == 0) {
                std::string name = value != nullptr ? value : "";
                jack_free(value);
                jack_free(type);
                return name;
            }
            Pause(20);
        }
        return "";
    }

    // Whether the port's pretty name becomes `expected` within three seconds.
    bool PrettyNameBecomes(const std::string& port, const std::string& expected)
    {
        for (int i = 0; i < 150; i++) {
            jack_port_t* found = jack_port_by_name(Client().Client(), port.c_str());
            char* value = nullptr;
            char* type = nullptr;
            bool same = found != nullptr &&
                        jack_get_property(jack_port_uuid(found), JACK_METADATA_PRETTY_NAME, &value,
                                          &type) == 0 &&
                        value != nullptr && expected == value;
            jack_free(value);
            jack_free(type);
            if (same)
                return true;
            Pause(20);
        }
        return false;
    }

    // Returns once the cycles carry the connection: the server makes it in the graph of the
    // cycles to come, and what is sent in the cycle under way would not reach it. Another
    // program's ports are there a moment before it is active, and until then the server
    // refuses to connect them.
    void Connect(const std::string& from, const std::string& to)
    {
        int result = -1;
        for (int i = 0; i < 250 && result != 0; i++) {
            result = jack_connect(Client().Client(), from.c_str(), to.c_str());
            if (result != 0)
                Pause(20);
        }
        ASSERT_EQ(result, 0) << from << " -> " << to;
        ASSERT_TRUE(Connected(from, to, true)) << from << " -> " << to;
    }

    // Whether the two ports are connected, waiting up to `ms` for the answer `expected`.
    bool Connected(const std::string& from, const std::string& to, bool expected, int ms = 3000)
    {
        bool connected = !expected;
        for (int waited = 0; connected != expected && waited <= ms; waited += 20) {
            jack_port_t* port = jack_port_by_name(Client().Client(), from.c_str());
            connected = port != nullptr && jack_port_connected_to(port, to.c_str()) != 0;
            if (connected != expected)
                Pause(20);
        }
        return connected;
    }

    // Plays the messages into the mixer, then the marker, and returns what came out before
    // the marker. A cycle that overran may lose events on their way, or have a client read
    // the buffer of one the server left behind a second time, which plays all it held twice
    // (a busy machine without real-time scheduling has such cycles now and then): a passage
    // in which the server reported one is played again, three times at most.
    Events Through(const Events& messages) override
    {
        for (int attempt = 1;; attempt++) {
            int xruns = Client().XRuns();
            Events out;
            bool came = Passage(messages, &out);
            bool clean = Client().XRuns() == xruns;
            if (came && (clean || attempt == 3))
                return out;
            if (clean || attempt == 3) {
                ADD_FAILURE() << "the marker never came through";
                return out;
            }
        }
    }

    // One passage of Through(): whether the marker came.
    bool Passage(const Events& messages, Events* out)
    {
        Client().Clear();
        for (const Bytes& message : messages)
            Client().Send(message);
        Client().Send(kMarker);
        std::vector<ExternalClient::Received> received;
        while (received.empty() || received.back().bytes != kMarker) {
            size_t count = received.size() + 1;
            received = Client().WaitFor(count);
            if (received.size() < count)
                break;
        }
        for (const ExternalClient::Received& event : received)
            out->push_back(event.bytes);
        if (out->empty() || out->back() != kMarker)
            return false;
        out->pop_back();
        return true;
    }

    Events Heard(size_t count, int ms) override
    {
        Events heard;
        for (const ExternalClient::Received& event : Client().WaitFor(count, bigtime_t(ms) * 1000))
            heard.push_back(event.bytes);
        return heard;
    }
    void ClearHeard() override { Client().Clear(); }
    MixerWindow& Window() override { return *fWindow; }
    // Each case has a program of its own.
    void Fresh() override {}
    void Restarts() override {}
    int Patience() const override { return 15000; }

    bool OpenMenu(const MixerWindow& window, int item, PopupMenu* menu)
    {
        return window.OpenMenu(item, menu);
    }

    void CloseMenus(const MixerWindow& window) { window.CloseMenus(); }

    // Opens the menu until it lists `count` items: the mixer learns of new ports a moment
    // after they appear.
    bool OpenMenuWith(const MixerWindow& window, int item, int count, PopupMenu* menu)
    {
        for (int attempt = 0; attempt < 20; attempt++) {
            if (OpenMenu(window, item, menu) && menu->Count() == count)
                return true;
            CloseMenus(window);
            Pause(100);
        }
        return false;
    }

    // Hovering a client's entry opens the submenu of its ports.
    bool OpenSubmenu(const PopupMenu& menu, int entry, PopupMenu* submenu)
    {
        return menu.OpenSubmenu(entry, submenu);
    }

    // Opens the menu until its entry `entry` is marked: the mixer hears of connections a
    // moment after they are made. False (the menu open, unmarked) when it never is.
    bool OpenMenuMarking(const MixerWindow& window, int item, int count, int entry, PopupMenu* menu)
    {
        for (int attempt = 0;; attempt++) {
            bool open = OpenMenuWith(window, item, count, menu);
            if (open && menu->Marked(entry))
                return true;
            if (!open || attempt == 20)
                return false;
            CloseMenus(window);
            Pause(100);
        }
    }

    // A second program with two MIDI outputs.
    void OpenKeys()
    {
        jack_status_t status;
        fKeys = jack_client_open("e2e-keys", JackNoStartServer, &status);
        ASSERT_NE(fKeys, nullptr);
        for (const char* name : {"Keys A", "Keys B"}) {
            ASSERT_NE(jack_port_register(fKeys, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0),
                      nullptr);
        }
        ASSERT_EQ(jack_activate(fKeys), 0);
    }

    std::unique_ptr<Velvane> fMixer;
    std::unique_ptr<MixerWindow> fWindow;
    jack_client_t* fKeys = nullptr;
};

} // namespace

namespace {

// A metadata value as jack_property -l lists it, waiting for its owner to publish it.
std::string WaitForProperty(jack_uuid_t subject, const char* key)
{
    for (int i = 0; i < 150; i++) {
        char* value = nullptr;
        char* type = nullptr;
        if (jack_get_property(subject, key, &value, &type) == 0) {
            std::string text = value != nullptr ? value : "";
            jack_free(value);
            jack_free(type);
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

} // namespace

// What a patchbay reads (and jack_property -l lists): the client box is "Velvane" with the
// icon theme's "velvane", and the window's input and output are one port group.
TEST_F(JackMixerTest, PatchbaysSeeTheClientsNameIconAndPortGroup)
{
    char* uuidText = jack_get_uuid_for_client_name(Client().Client(), "velvane");
    ASSERT_NE(uuidText, nullptr);
    jack_uuid_t client;
    ASSERT_EQ(jack_uuid_parse(uuidText, &client), 0);
    jack_free(uuidText);
    EXPECT_EQ(WaitForProperty(client, JACK_METADATA_PRETTY_NAME), "Velvane");
    EXPECT_EQ(WaitForProperty(client, JACK_METADATA_ICON_NAME), "velvane");
    for (const char* name : {"velvane:Velvane IN", "velvane:Velvane OUT"}) {
        jack_port_t* port = jack_port_by_name(Client().Client(), name);
        ASSERT_NE(port, nullptr) << name;
        EXPECT_EQ(WaitForProperty(jack_port_uuid(port), JACK_METADATA_PORT_GROUP), "Velvane")
            << name;
    }
}

// Bulk dumps arrive in pieces, as large ones are sent, and longer than a port buffer takes they
// leave in pieces too, one after another: joined, the pieces are the message byte for byte.
TEST_F(JackMixerTest, LongSystemExclusivePassesWholeInPieces)
{
    for (size_t length : {size_t(40000), size_t(200000)}) {
        Bytes message = {0xF0};
        while (message.size() + 1 < length)
            message.push_back(static_cast<uint8>((message.size() * 7) % 128));
        message.push_back(0xF7);
        Events pieces;
        for (size_t at = 0; at < length; at += 1000)
            pieces.push_back(
                Bytes(message.begin() + at, message.begin() + std::min(length, at + 1000)));
        // A cycle that overran may lose events on their way: only a passage without one counts
        // (a busy machine without real-time scheduling has them now and then).
        Events out;
        for (int attempt = 0; attempt < 5; attempt++) {
            int xruns = Client().XRuns();
            out = Through(pieces);
            if (Client().XRuns() == xruns)
                break;
        }
        Bytes joined;
        for (const Bytes& piece : out)
            joined.insert(joined.end(), piece.begin(), piece.end());
        EXPECT_EQ(joined.size(), length);
        EXPECT_TRUE(joined == message) << "a " << length << "-byte message came out changed";
        EXPECT_GT(out.size(), size_t(1)) << "no port buffer takes " << length << " bytes at once";
    }
}

TEST_F(JackMixerTest, NewMessageOpensAWindowWithItsOwnPorts)
{
    ASSERT_EQ(fMixer->SendNew(), 0);
    EXPECT_EQ(X().WaitForWindows(kMixerTitle, 2, 10000).size(), 2u);
    EXPECT_TRUE(WaitForPort("velvane:Velvane IN 2"));
    EXPECT_TRUE(WaitForPort("velvane:Velvane OUT 2"));
    // Patchbays tell the second window's ports from the first's; the first keeps its names.
    EXPECT_TRUE(PrettyNameBecomes("velvane:Velvane IN 2", "Velvane 2 IN"));
    EXPECT_TRUE(PrettyNameBecomes("velvane:Velvane OUT 2", "Velvane 2 OUT"));
    EXPECT_EQ(PrettyName("velvane:Velvane IN"), "Velvane IN");
    EXPECT_EQ(PrettyName("velvane:Velvane OUT"), "Velvane OUT");
    EXPECT_TRUE(PrettyNameBecomes("velvane:Velvane Control IN 2", "Velvane 2 Control IN"));
    EXPECT_TRUE(PrettyNameBecomes("velvane:Velvane Control OUT 2", "Velvane 2 Control OUT"));
}

// "Input" lists the producers of other programs, one submenu per client (in the order of
// the clients' names): this client's output and the two of "e2e-keys"; never the mixers' own
// ports. A client's entry is marked while one of its ports is connected to the mixer.
TEST_F(JackMixerTest, InputMenuConnectsAndDisconnectsTheChosenProducer)
{
    ASSERT_NO_FATAL_FAILURE(OpenKeys());
    const std::string input = "velvane:Velvane IN";
    const int keysEntry = 1; // "e2e-client" comes first

    PopupMenu menu;
    EXPECT_TRUE(OpenMenuMarking(*fWindow, 0, 2, 0, &menu))
        << "this client's output is connected, but its entry is not marked";
    ASSERT_EQ(menu.Count(), 2);
    EXPECT_FALSE(menu.Marked(keysEntry));
    PopupMenu keys;
    ASSERT_TRUE(OpenSubmenu(menu, keysEntry, &keys));
    ASSERT_EQ(keys.Count(), 2);
    keys.Choose(0);
    EXPECT_TRUE(Connected("e2e-keys:Keys A", input, true)) << "choosing Keys A did not connect";
    EXPECT_FALSE(Connected("e2e-keys:Keys B", input, false, 0));

    EXPECT_TRUE(OpenMenuMarking(*fWindow, 0, 2, keysEntry, &menu));
    ASSERT_EQ(menu.Count(), 2);
    EXPECT_TRUE(menu.Marked(0));
    ASSERT_TRUE(OpenSubmenu(menu, keysEntry, &keys));
    ASSERT_EQ(keys.Count(), 2);
    EXPECT_TRUE(keys.Marked(0)) << "Keys A is not marked";
    EXPECT_FALSE(keys.Marked(1)) << "Keys B is marked";
    keys.Choose(0);
    EXPECT_FALSE(Connected("e2e-keys:Keys A", input, false))
        << "choosing it again did not disconnect";
    EXPECT_TRUE(Connected(Client().OutName(), input, true, 0));
}

// "Output" lists this client's input only, and neither menu of a second window offers the
// ports of either mixer window.
TEST_F(JackMixerTest, PortsMenusNeverOfferTheMixersOwnPorts)
{
    ASSERT_NO_FATAL_FAILURE(OpenKeys());
    PopupMenu menu;
    ASSERT_TRUE(OpenMenuWith(*fWindow, 1, 1, &menu)) << "Output shows " << menu.Count();
    PopupMenu ports;
    ASSERT_TRUE(OpenSubmenu(menu, 0, &ports));
    EXPECT_EQ(ports.Count(), 1) << "e2e-client has one input";
    CloseMenus(*fWindow);

    ASSERT_EQ(fMixer->SendNew(), 0);
    std::vector<std::string> windows = X().WaitForWindows(kMixerTitle, 2, 10000);
    ASSERT_EQ(windows.size(), 2u);
    ASSERT_TRUE(WaitForPort("velvane:Velvane OUT 2"));
    // The new window opens over the first.
    std::string second = windows[0] == fWindow->Id() ? windows[1] : windows[0];
    MixerWindow window(X(), second, fMixer->RuntimeDir() + "/second.png");
    ASSERT_TRUE(window.Measure());
    EXPECT_TRUE(OpenMenuWith(window, 0, 2, &menu)) << "Input shows " << menu.Count();
    CloseMenus(window);
    EXPECT_TRUE(OpenMenuWith(window, 1, 1, &menu)) << "Output shows " << menu.Count();
    CloseMenus(window);
}

TEST_F(JackMixerTest, CtrlPEndsTheHeldNoteAndStopsEveryChannel)
{
    Events played = {{0x90, 0x3C, 0x64}, {0x95, 0x40, 0x50}, {0x95, 0x40, 0x00}};
    ASSERT_EQ(Through(played), played);

    Client().Clear();
    X().XDoTool("key --window " + fWindow->Id() + " ctrl+p");
    Events expected = {{0x80, 0x3C, 0x40}};
    for (uchar channel = 0; channel < 16; channel++) {
        for (uchar controller : {120, 123, 121})
            expected.push_back({uchar(0xB0 | channel), controller, 0x00});
    }
    std::vector<ExternalClient::Received> received = Client().WaitFor(expected.size());
    Events out;
    for (const ExternalClient::Received& event : received)
        out.push_back(event.bytes);
    EXPECT_EQ(out, expected);
    // Nothing else follows.
    EXPECT_EQ(Through({}), Events{});
}

// Other programs connect the mixer's output to its own input, disconnect and connect again,
// back to back, over and over: each time the mixer undoes the connection for good, and
// events then pass once, without circling.
TEST_F(JackMixerTest, OutputNeverStaysConnectedToItsOwnInput)
{
    const std::string out = "velvane:Velvane OUT";
    const std::string in = "velvane:Velvane IN";
    jack_client_t* client = Client().Client();
    jack_port_t* port = jack_port_by_name(client, out.c_str());
    ASSERT_NE(port, nullptr);
    for (int round = 0; round < 100; round++) {
        jack_connect(client, out.c_str(), in.c_str());
        jack_disconnect(client, out.c_str(), in.c_str());
        jack_connect(client, out.c_str(), in.c_str());
        // Two cycles on, this client's view of the graph holds all three changes; from then
        // on only the mixer's undoing can change it.
        Client().WaitForCycles(2);
        bool connected = true;
        for (int waited = 0; connected && waited < 5000; waited += 2) {
            connected = jack_port_connected_to(port, in.c_str()) != 0;
            if (connected)
                Pause(2);
        }
        ASSERT_FALSE(connected) << "round " << round << ": the mixer feeds itself\n"
                                << fMixer->Log();
    }
    EXPECT_EQ(Through({{0x90, 60, 100}}), (Events{{0x90, 60, 100}}));
}

TEST_F(JackMixerTest, CtrlMSendsTheMixAgainWithoutBankSelectOrChannelModes)
{
    Events played = {{0xB0, 0x07, 0x21},
                     {0xB3, 0x0A, 0x14},
                     {0xB1, 0x00, 0x05},
                     {0xB2, 0x79, 0x00},
                     {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x50, 0xF7}};
    ASSERT_EQ(Through(played), played);

    Client().Clear();
    X().XDoTool("key --window " + fWindow->Id() + " ctrl+m");
    Events expected = {
        {0xB0, 0x07, 0x21}, {0xB3, 0x0A, 0x14}, {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x50, 0x50, 0xF7}};
    std::vector<ExternalClient::Received> received = Client().WaitFor(expected.size());
    Events out;
    for (const ExternalClient::Received& event : received)
        out.push_back(event.bytes);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Through({}), Events{});
}

namespace {

// jackd2's sequencer as a second source: a Note On of note 60 at the start of every second,
// whose Note Off never comes (it would at the loop's end).
bool StartHolder(ChildProcess& holder)
{
    std::string second = std::to_string(jack_get_sample_rate(ExternalClient::Shared().Client()));
    return holder.Start(
        {ChildProcess::Find("jack_midiseq"), "e2e-holder", second, "0", "60", second});
}

// What arrives at this client after the first `seen` events since it was cleared: up to the
// first event for which `last` holds, or all until nothing more comes within the patience
// (a limit for a hang: a killed client's ports go once the server has noticed).
template <typename Last> Events ArrivingUntil(size_t seen, Last last, bigtime_t patience = 20000000)
{
    Events events;
    for (;;) {
        std::vector<ExternalClient::Received> received =
            ExternalClient::Shared().WaitFor(seen + 1, patience);
        if (received.size() <= seen)
            return events;
        for (; seen < received.size(); seen++) {
            events.push_back(received[seen].bytes);
            if (last(events.back()))
                return events;
        }
    }
}

bool IsNoteOff(const Bytes& event)
{
    return event.size() == 3 &&
           ((event[0] & 0xF0) == 0x80 || ((event[0] & 0xF0) == 0x90 && event[2] == 0));
}

bool IsMarker(const Bytes& event)
{
    return event == kMarker;
}

} // namespace

// A source killed while its note sounds: as it was the input's last, the mixer ends the note,
// and only the note.
TEST_F(JackMixerTest, TheNotesOfTheLastSourceKilledAreEnded)
{
    if (ChildProcess::Find("jack_midiseq").empty())
        GTEST_SKIP() << "jack_midiseq is not installed";
    const std::string input = "velvane:Velvane IN";
    ASSERT_EQ(jack_disconnect(Client().Client(), Client().OutName().c_str(), input.c_str()), 0);
    ChildProcess holder;
    ASSERT_TRUE(StartHolder(holder));
    ASSERT_TRUE(WaitForPort("e2e-holder:out"));
    Client().Clear();
    Connect("e2e-holder:out", input);
    Events held = ArrivingUntil(0, [](const Bytes&) { return true; });
    ASSERT_EQ(held, Events({{0x90, 0x3C, 0x40}})) << "the held note never came through";

    holder.Kill();
    // The next holder must not find this one's port.
    ASSERT_TRUE(WaitForPortGone("e2e-holder:out"));
    Events after = ArrivingUntil(1, IsNoteOff);
    ASSERT_FALSE(after.empty()) << "no Note Off came\n" << fMixer->Log();
    EXPECT_EQ(after.back(), (Bytes{0x80, 0x3C, 0x40}));
    // Only the note ends: no channel message follows.
    Connect(Client().OutName(), input);
    Client().Send(kMarker);
    EXPECT_EQ(ArrivingUntil(1 + after.size(), IsMarker), Events{kMarker});
}

// Two sources, one killed: the other's notes (and the killed one's, which the mixer cannot
// tell from them) sound on until the input loses its last source, here disconnected.
TEST_F(JackMixerTest, WhileAnotherSourceStaysNoNoteIsEnded)
{
    if (ChildProcess::Find("jack_midiseq").empty())
        GTEST_SKIP() << "jack_midiseq is not installed";
    ASSERT_EQ(Through({{0x91, 0x40, 0x64}}), Events({{0x91, 0x40, 0x64}}));
    ChildProcess holder;
    ASSERT_TRUE(StartHolder(holder));
    ASSERT_TRUE(WaitForPort("e2e-holder:out"));
    PopupMenu menu;
    ASSERT_TRUE(OpenMenuWith(*fWindow, 0, 2, &menu)) << "Input shows " << menu.Count();
    CloseMenus(*fWindow);
    Client().Clear();
    Connect("e2e-holder:out", "velvane:Velvane IN");
    ASSERT_EQ(ArrivingUntil(0, [](const Bytes&) { return true; }), Events({{0x90, 0x3C, 0x40}}));

    holder.Kill();
    ASSERT_TRUE(WaitForPortGone("e2e-holder:out"));
    // Once the Input menu no longer lists it, the mixer has heard that it went.
    ASSERT_TRUE(OpenMenuWith(*fWindow, 0, 1, &menu)) << "Input shows " << menu.Count();
    CloseMenus(*fWindow);
    Client().Send(kMarker);
    Events after = ArrivingUntil(1, IsMarker);
    ASSERT_FALSE(after.empty()) << "the marker never came through";
    after.pop_back();
    for (const Bytes& event : after)
        EXPECT_EQ(event, (Bytes{0x90, 0x3C, 0x40})) << "only the holder's own notes came";

    Client().Clear();
    const std::string input = "velvane:Velvane IN";
    ASSERT_EQ(jack_disconnect(Client().Client(), Client().OutName().c_str(), input.c_str()), 0);
    EXPECT_EQ(ArrivingUntil(0, [](const Bytes& event) { return event[0] == 0x81; }),
              (Events{{0x80, 0x3C, 0x40}, {0x81, 0x40, 0x40}}));
}

// With "Send Mix on Connect" checked, a destination that another program connects (here
// jack_connect's way, from this client) gets the mix.
TEST_F(JackMixerTest, ACheckedSendMixOnConnectSendsTheMixToANewDestination)
{
    ASSERT_EQ(Through({{0xB6, 0x0B, 0x46}}), Events({{0xB6, 0x0B, 0x46}}));
    // "Send Mix on Connect" is the Mix menu's last item.
    ASSERT_TRUE(fWindow->ChooseLastItem(3));
    bool ticked = false;
    for (int attempt = 0; attempt < 20 && !ticked; attempt++)
        ticked = fWindow->LastItemTicked(3);
    ASSERT_TRUE(ticked) << "Send Mix on Connect is not checked";

    const std::string out = "velvane:Velvane OUT";
    ASSERT_EQ(jack_disconnect(Client().Client(), out.c_str(), Client().InName().c_str()), 0);
    ASSERT_FALSE(Connected(out, Client().InName(), false));
    Client().Clear();
    Connect(out, Client().InName());
    EXPECT_EQ(ArrivingUntil(0, [](const Bytes&) { return true; }), Events({{0xB6, 0x0B, 0x46}}))
        << fMixer->Log();
}

// A control surface on the control ports: Tab gives the first fader the focus, Ctrl+L
// learns two of the surface's knobs for it, and either knob then moves the fader while the
// other follows; the knob that moved it hears nothing back, and nothing played into the
// control input passes.
TEST_F(JackMixerTest, ASurfaceLearnsAFaderMovesItAndFollowsIt)
{
    const std::string controlIn = "velvane:Velvane Control IN";
    const std::string controlOut = "velvane:Velvane Control OUT";
    ASSERT_TRUE(WaitForPort(controlIn)) << fMixer->Log();
    ASSERT_TRUE(WaitForPort(controlOut)) << fMixer->Log();
    jack_client_t* client = Client().Client();
    ASSERT_EQ(jack_disconnect(client, Client().OutName().c_str(), "velvane:Velvane IN"), 0);
    Connect(Client().OutName(), controlIn);
    Connect(controlOut, Client().InName());
    Client().Clear();

    // Each learnt knob is told where the fader is: Volume's 100.
    X().XDoTool("key --window " + fWindow->Id() + " Tab");
    for (uchar knob : {70, 71}) {
        size_t armed = fMixer->Log().size();
        X().XDoTool("key --window " + fWindow->Id() + " ctrl+l");
        bool learning = false;
        for (int i = 0; i < 300 && !learning; i++, Pause(20))
            learning = fMixer->Log().find("move the control that is to move fader 1", armed) !=
                       std::string::npos;
        ASSERT_TRUE(learning) << fMixer->Log();
        Client().Send({0xB0, knob, 0x05});
        std::vector<ExternalClient::Received> told = Client().WaitFor(1);
        ASSERT_EQ(told.size(), 1u) << fMixer->Log();
        EXPECT_EQ(told[0].bytes, (Bytes{0xB0, knob, 0x64}));
        Client().Clear();
    }

    // What the fader sends leaves Velvane OUT, the other knob follows on Velvane Control OUT.
    Client().Send({0x90, 0x3C, 0x64});
    Client().Send({0xB0, 0x07, 0x21});
    Client().Send({0xB0, 70, 0x5A});
    Events out;
    for (const ExternalClient::Received& event : Client().WaitFor(2))
        out.push_back(event.bytes);
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (Events{{0xB0, 0x07, 0x5A}, {0xB0, 71, 0x5A}})) << fMixer->Log();

    // Upstream, the fader's channel gets Volume 33: both knobs follow.
    Connect(Client().OutName(), "velvane:Velvane IN");
    Client().Clear();
    Client().Send({0xB0, 0x07, 0x21});
    out.clear();
    for (const ExternalClient::Received& event : Client().WaitFor(3))
        out.push_back(event.bytes);
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (Events{{0xB0, 0x07, 0x21}, {0xB0, 70, 0x21}, {0xB0, 71, 0x21}}));
    EXPECT_EQ(Through({}), Events{});
}

INSTANTIATE_TYPED_TEST_SUITE_P(Jack, MixerScenarios, JackMixerTest);
