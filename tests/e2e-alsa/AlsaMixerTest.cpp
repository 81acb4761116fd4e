#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "Hex.h"
#include "MixerRig.h"
#include "MixerScenarios.h"
#include "MixerWindow.h"
#include "PopupMenu.h"
#include "SequencerPeer.h"
#include "Tools.h"
#include "Velvane.h"
#include "Waiting.h"
#include "XServer.h"

// The mixer on a real ALSA sequencer, as a user runs it: the program on a private X server
// (clicked with xdotool),
// the kernel's sequencer with a virtual MIDI card (snd-virmidi), and other programs on it —
// alsa-utils' aconnect, aplaymidi, amidi and aseqdump, and a peer client of the test's own
// that plays into the mixer and listens to what comes out. ctest runs this inside the test
// machine (tests/vm/run-in-vm), where all of these are at hand.

namespace {

using Bytes = SequencerPeer::Bytes;
using Events = std::vector<Bytes>;

const char* const kMixerTitle = "^Velvane \\(Volume\\)$";
const Bytes kMarker = {0xF6}; // Tune Request: passes through, changes nothing
// Everything is slow under emulation; these are limits for a hang, not expectations.
constexpr int kPatienceMs = 60000;

std::string Shell(const std::string& command)
{
    return ChildProcess::Shell(command);
}

// Waits for the condition as long as a hang takes to tell.
template <typename Condition> bool Eventually(Condition condition)
{
    return ::Eventually(condition, kPatienceMs);
}

// Whether `aconnect -l` shows the subscription from one address to another.
bool Subscribed(const std::string& from, const std::string& to)
{
    std::istringstream lines(Shell("aconnect -l"));
    std::string line, client;
    std::string fromClient = from.substr(0, from.find(':'));
    std::string fromPort = from.substr(from.find(':') + 1);
    bool inPort = false;
    while (std::getline(lines, line)) {
        int number = -1;
        if (sscanf(line.c_str(), "client %d:", &number) == 1) {
            client = std::to_string(number);
            inPort = false;
        } else if (line.rfind("    ", 0) == 0 && line[4] != ' ' && line[4] != '\t') {
            inPort = client == fromClient && std::to_string(atoi(line.c_str())) == fromPort;
        } else if (inPort && line.find("Connecting To:") != std::string::npos) {
            std::string list = line.substr(line.find(':') + 1);
            std::regex entry("(\\d+:\\d+)");
            for (std::sregex_iterator it(list.begin(), list.end(), entry), end; it != end; ++it) {
                if ((*it)[1] == to)
                    return true;
            }
        }
    }
    return false;
}

// The line /proc/asound/seq/clients shows for a port: its name and capabilities.
std::vector<std::string> KernelPortLines(const std::string& client)
{
    std::ifstream file("/proc/asound/seq/clients");
    std::vector<std::string> ports;
    std::string line;
    bool inClient = false;
    while (std::getline(file, line)) {
        if (line.rfind("Client ", 0) == 0)
            inClient = line.find("\"" + client + "\"") != std::string::npos;
        else if (inClient && line.find("Port ") != std::string::npos)
            ports.push_back(line.substr(line.find('"')));
    }
    return ports;
}

// A Standard MIDI File of `notes` short notes on channel 1, eight a second.
std::string WriteMidiFile(const std::string& path, int notes)
{
    Bytes track;
    for (int i = 0; i < notes; i++) {
        uint8_t note = uint8_t(48 + i % 24);
        Bytes on = {0x00, 0x90, note, 0x64, 0x30, 0x80, note, 0x40};
        track.insert(track.end(), on.begin(), on.end());
    }
    Bytes end = {0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), end.begin(), end.end());
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 192, 'M', 'T', 'r', 'k'};
    uint32_t length = uint32_t(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(uint8_t(length >> shift));
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

// The program is slow to start under emulation, so the cases share one, with its window and
// the peer connected both ways. A case that leaves it in a state the others cannot start
// from (a second window, channels muted, the peer's connections forgotten, other programs
// connected) calls Restarts(), and so does any case that fails: the next case starts a fresh
// program with a fresh settings folder. The faders are the one thing a case may leave moved
// (everything it plays may move them); a case that needs them where a fresh start shows
// them calls Fresh() first.
class AlsaMixerTest : public MixerRig
{
protected:
    static void TearDownTestSuite() { Retire(); }

    void SetUp() override
    {
        VELVANE_REQUIRE(Missing());
        std::string reason;
        ASSERT_TRUE(XServer::Shared().Start(&reason)) << reason;
        if (sMixer != nullptr && (sRestart || !sMixer->Process().Running()))
            Retire();
        if (sMixer == nullptr) {
            ASSERT_NO_FATAL_FAILURE(StartAfresh());
        }
        sPeer.Clear();
        fCasesBefore = sCases++;
    }

    // A program that no case has used before this one.
    void Fresh() override
    {
        if (fCasesBefore == 0)
            return;
        ASSERT_NO_FATAL_FAILURE(StartAfresh());
        fCasesBefore = sCases++;
    }

    void TearDown() override
    {
        if (sMixer != nullptr && !HasFatalFailure()) {
            EXPECT_TRUE(sMixer->Process().Running()) << "the mixer is gone\n" << sMixer->Log();
        }
        if (HasFailure())
            Restarts();
    }

    void Restarts() override { sRestart = true; }

    static void StartAfresh()
    {
        Retire();
        sRestart = true; // until the start is complete
        ASSERT_TRUE(sPeer.Open("e2e-peer"));
        sMixer = std::make_unique<Velvane>(X().Display(), "alsa");
        ASSERT_TRUE(sMixer->Launch()) << sMixer->Process().Error();
        std::vector<std::string> windows = X().WaitForWindows(kMixerTitle, 1, kPatienceMs);
        // Under emulation on a loaded machine the program has once failed to reach the X
        // server at start ("x11 not available"): that start is not what these cases test,
        // so it gets one more, and the first one's log is shown.
        if (windows.empty()) {
            std::cout << "first start showed no window:\n" << sMixer->Log() << std::endl;
            sMixer = std::make_unique<Velvane>(X().Display(), "alsa");
            ASSERT_TRUE(sMixer->Launch()) << sMixer->Process().Error();
            windows = X().WaitForWindows(kMixerTitle, 1, kPatienceMs);
        }
        ASSERT_EQ(windows.size(), 1u) << sMixer->Log();
        sWindow =
            std::make_unique<MixerWindow>(X(), windows[0], sMixer->RuntimeDir() + "/shot.png");
        ASSERT_TRUE(sPeer.Find("velvane", "Velvane IN", &sInput)) << sMixer->Log();
        ASSERT_TRUE(sPeer.Find("velvane", "Velvane OUT", &sOutput)) << sMixer->Log();
        ASSERT_TRUE(sWindow->Measure(kPatienceMs)) << "no mute box in the window";
        ASSERT_NO_FATAL_FAILURE(Connect(sPeer.Address(), sInput));
        ASSERT_NO_FATAL_FAILURE(Connect(sOutput, sPeer.Address()));
        sRestart = false;
        sCases = 0;
    }

    static void Retire()
    {
        sWindow.reset();
        sMixer.reset();
        sPeer.Close();
    }

    static std::string Missing()
    {
        std::string missing =
            missing_tools({"Xvfb", "xdotool", "aconnect", "aplaymidi", "amidi", "aseqdump"});
        if (!missing.empty())
            return missing;
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            return "no ALSA sequencer here";
        snd_seq_close(seq);
        if (access("/dev/snd/midiC0D0", F_OK) != 0)
            return "no virtual MIDI card (snd-virmidi) here";
        return "";
    }

    static void Connect(const std::string& from, const std::string& to)
    {
        Shell("aconnect " + from + " " + to);
        ASSERT_TRUE(Eventually([&] { return Subscribed(from, to); })) << from << " -> " << to;
    }

    static void Disconnect(const std::string& from, const std::string& to)
    {
        Shell("aconnect -d " + from + " " + to);
        ASSERT_TRUE(Eventually([&] { return !Subscribed(from, to); })) << from << " -> " << to;
    }

    std::string Config() const
    {
        std::ifstream file(sMixer->RuntimeDir() + "/config/velvane/connections");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Until the mixer's file of remembered connections has (or no longer has) the connection
    // of its first window's input ("in") or output ("out") to the port "client:port".
    bool WaitRemembered(const std::string& direction, const std::string& port,
                        bool remembered = true)
    {
        std::string line = "1\t" + direction + "\t" + port + "\t";
        return Eventually([&] { return (Config().find(line) != std::string::npos) == remembered; });
    }

    // Plays the messages into the mixer, then the marker, and returns the events that came
    // out before the marker.
    Events Through(const Events& messages) override { return ThroughInPieces(messages, 256); }
    Events Heard(size_t count, int ms) override { return sPeer.WaitFor(count, ms); }
    void ClearHeard() override { sPeer.Clear(); }
    MixerWindow& Window() override { return *sWindow; }
    int Patience() const override { return kPatienceMs; }

    Events ThroughInPieces(const Events& messages, size_t piece)
    {
        sPeer.Clear();
        for (const Bytes& message : messages)
            sPeer.Send(message, piece);
        sPeer.Send(kMarker);
        return UntilMarker();
    }

    Events UntilMarker()
    {
        Events received;
        while (received.empty() || received.back() != kMarker) {
            size_t count = received.size() + 1;
            received = sPeer.WaitFor(count, kPatienceMs);
            if (received.size() < count)
                break;
        }
        if (!received.empty() && received.back() == kMarker)
            received.pop_back();
        else
            ADD_FAILURE() << "the marker never came through\n" << sMixer->Log();
        return received;
    }

    // Opens the menu until it lists `count` entries (the mixer learns of a new client a moment
    // after it appears) and, when `marked` is not -1, until that entry shows the mark.
    bool OpenMenuWith(int item, int count, PopupMenu* menu, int marked = -1)
    {
        for (int attempt = 0; attempt < 30; attempt++) {
            if (sWindow->OpenMenu(item, menu) && menu->Count() == count &&
                (marked < 0 || menu->Marked(marked)))
                return true;
            sWindow->CloseMenus();
            Pause(200);
        }
        return false;
    }

    static inline SequencerPeer sPeer;
    static inline std::string sInput; // the mixer's ports, "client:port"
    static inline std::string sOutput;
    static inline std::unique_ptr<Velvane> sMixer;
    static inline std::unique_ptr<MixerWindow> sWindow;
    static inline bool sRestart = false;
    static inline int sCases = 0; // the cases the program has served
    int fCasesBefore = 0;
};

} // namespace

// The scenarios every service shares run first, on a program of their own.
INSTANTIATE_TYPED_TEST_SUITE_P(Alsa, MixerScenarios, AlsaMixerTest);

// The virtual card stands for a MIDI interface: bytes written to its first device come into
// the sequencer from its port, through the mixer, and out of its second device.
TEST_F(AlsaMixerTest, PassesBytesFromAndToTheVirtualCard)
{
    std::string cardIn, cardOut;
    ASSERT_TRUE(sPeer.Find("Virtual Raw MIDI 0-0", "VirMIDI 0-0", &cardIn));
    ASSERT_TRUE(sPeer.Find("Virtual Raw MIDI 0-1", "VirMIDI 0-1", &cardOut));
    Connect(cardIn, sInput);
    Connect(sOutput, cardOut);
    std::string file = sMixer->RuntimeDir() + "/card.bin";
    ChildProcess reader;
    ASSERT_TRUE(reader.Start({ChildProcess::Find("amidi"), "-p", "hw:0,1", "-r", file, "-t", "5"}));
    Pause(500);
    Shell("amidi -p hw:0,0 -S '90 3C 64 B2 07 33 F0 41 10 42 12 40 00 7F 00 41 F7 E0 00 40 80 3C "
          "40'");
    int status = -1;
    ASSERT_TRUE(reader.Wait(kPatienceMs, &status));
    std::ifstream in(file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(hex(bytes), "90 3C 64 B2 07 33 F0 41 10 42 12 40 00 7F 00 41 F7 E0 00 40 80 3C 40");
    // Taken away as a user does, so that the mixer forgets them for the next case.
    Disconnect(cardIn, sInput);
    Disconnect(sOutput, cardOut);
}

// A long System Exclusive message that arrives in pieces is one message to the mixer (a
// Master Volume split in two is still recognised) and leaves in pieces of 256 bytes.
TEST_F(AlsaMixerTest, JoinsSystemExclusivePiecesAndSendsLongOnesInPieces)
{
    Bytes message = {0xF0, 0x7D};
    for (int i = 0; i < 597; i++)
        message.push_back(uint8_t(i % 128));
    message.push_back(0xF7);
    Events pieces = ThroughInPieces({message}, 100);
    Bytes joined;
    for (const Bytes& piece : pieces) {
        EXPECT_LE(piece.size(), 256u);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_EQ(hex(joined), hex(message));

    Bytes volume = {0xF0, 0x7F, 0x10, 0x04, 0x01, 0x05, 0x40, 0xF7};
    Events out = ThroughInPieces({volume}, 3);
    Bytes whole;
    for (const Bytes& piece : out)
        whole.insert(whole.end(), piece.begin(), piece.end());
    EXPECT_EQ(hex(whole), hex(volume));
    EXPECT_TRUE(Eventually([&] {
        return sMixer->Log().find("Master Volume (10): 05 40") != std::string::npos;
    })) << sMixer->Log();
}

// "Input" lists other programs' outputs by client and the virtual card's ports under the
// card; choosing a port subscribes it to the mixer, choosing it again unsubscribes it.
TEST_F(AlsaMixerTest, InputMenuGroupsPortsAndSubscribesTheChosenOne)
{
    std::string card;
    ASSERT_TRUE(sPeer.Find("Virtual Raw MIDI 0-0", "VirMIDI 0-0", &card));
    // "e2e-peer", "Midi Through", "VirMIDI", in the order of their names; the entry of the
    // peer is marked, it is subscribed to the mixer.
    const int cardEntry = 2;
    PopupMenu menu;
    ASSERT_TRUE(OpenMenuWith(0, 3, &menu, 0)) << "Input shows " << menu.Count();
    EXPECT_FALSE(menu.Marked(cardEntry));
    PopupMenu ports;
    ASSERT_TRUE(menu.OpenSubmenu(cardEntry, &ports));
    EXPECT_EQ(ports.Count(), 4) << "the card has four ports";
    ports.Choose(0);
    EXPECT_TRUE(Eventually([&] { return Subscribed(card, sInput); }))
        << "choosing VirMIDI 0-0 did not subscribe it";

    ASSERT_TRUE(OpenMenuWith(0, 3, &menu, cardEntry));
    ASSERT_TRUE(menu.OpenSubmenu(cardEntry, &ports));
    ASSERT_EQ(ports.Count(), 4);
    EXPECT_TRUE(ports.Marked(0));
    EXPECT_FALSE(ports.Marked(1));
    ports.Choose(0);
    EXPECT_TRUE(Eventually([&] { return !Subscribed(card, sInput); }))
        << "choosing it again did not unsubscribe it";
    EXPECT_TRUE(Subscribed(sPeer.Address(), sInput));
}

// A program that starts shows in "Output" at the next opening, and is gone once it quits.
TEST_F(AlsaMixerTest, OutputMenuFollowsProgramsThatComeAndGo)
{
    PopupMenu menu;
    // "e2e-peer", "Midi Through", "VirMIDI".
    ASSERT_TRUE(OpenMenuWith(1, 3, &menu)) << "Output shows " << menu.Count();
    sWindow->CloseMenus();
    ChildProcess dump;
    std::string log = sMixer->RuntimeDir() + "/aseqdump.log";
    ASSERT_TRUE(dump.Start({ChildProcess::Find("aseqdump")}, {}, log));
    std::string dumpPort;
    ASSERT_TRUE(sPeer.Find("aseqdump", "aseqdump", &dumpPort));
    // "aseqdump" is a client with one port of the same name: a plain entry, first.
    ASSERT_TRUE(OpenMenuWith(1, 4, &menu)) << "Output shows " << menu.Count();
    menu.Choose(0);
    EXPECT_TRUE(Eventually([&] { return Subscribed(sOutput, dumpPort); }))
        << "choosing aseqdump did not subscribe it";
    Through({{0x91, 0x40, 0x50}});
    EXPECT_TRUE(Eventually([&] {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("Note on                 1, note 64, velocity 80") != std::string::npos;
    })) << "aseqdump did not hear the note";
    dump.Stop();
    EXPECT_TRUE(OpenMenuWith(1, 3, &menu)) << "Output shows " << menu.Count();
    sWindow->CloseMenus();
}

// Subscribing the mixer's output to its own input, from outside, is undone at once.
TEST_F(AlsaMixerTest, OutputSubscribedToItsOwnInputIsUndone)
{
    Shell("aconnect " + sOutput + " " + sInput);
    EXPECT_TRUE(Eventually([&] { return !Subscribed(sOutput, sInput); }, 20000))
        << "the loop stayed";
    EXPECT_EQ(Through({{0x90, 0x3C, 0x64}}), Events({{0x90, 0x3C, 0x64}}));
}

// More events than a listener's pool holds, with that listener never reading: what reaches
// the listener that reads keeps its order, and the events refused are counted and reported.
// They are played no faster than the reading peer takes them in: all at once, on a loaded
// machine, they overran the mixer's own input and the peer's (the sequencer drops what a full
// queue cannot take, the marker with it), and only the stalled listener's losses are at stake.
TEST_F(AlsaMixerTest, BurstBeyondThePoolKeepsOrderAndReportsLosses)
{
    SequencerPeer stalled;
    ASSERT_TRUE(stalled.Open("e2e-stalled", false));
    Connect(sOutput, stalled.Address());
    constexpr int kEvents = 3000;
    constexpr int kSlice = 100; // half of a client's queue as the sequencer gives it
    sPeer.Clear();
    for (int sent = 0; sent < kEvents;) {
        for (int end = sent + kSlice; sent < end; sent++)
            sPeer.Send({0xE0, uint8_t(sent & 0x7F), uint8_t((sent >> 7) & 0x7F)});
        ASSERT_EQ(sPeer.WaitFor(size_t(sent), kPatienceMs).size(), size_t(sent))
            << "the reading peer lost events\n"
            << sMixer->Log();
    }
    sPeer.Send(kMarker);
    Events received = UntilMarker();
    int last = -1;
    for (const Bytes& event : received) {
        ASSERT_EQ(event.size(), 3u);
        int value = event[1] | (event[2] << 7);
        ASSERT_GT(value, last) << "events out of order";
        last = value;
    }
    EXPECT_EQ(received.size(), size_t(kEvents));
    EXPECT_TRUE(Eventually([&] {
        return sMixer->Log().find("outgoing events refused") != std::string::npos;
    })) << "no loss was reported\n"
        << sMixer->Log();
}

// A player killed in the middle of a song, a listener killed while it is fed, and a port
// removed while subscribed both ways leave the mixer running and passing events.
TEST_F(AlsaMixerTest, SurvivesPeersThatDieMidStream)
{
    std::string song = WriteMidiFile(sMixer->RuntimeDir() + "/song.mid", 200);
    ChildProcess player;
    ASSERT_TRUE(player.Start({ChildProcess::Find("aplaymidi"), "-p", sInput, song}));
    ChildProcess dump;
    ASSERT_TRUE(dump.Start({ChildProcess::Find("aseqdump"), "-p", sOutput}));
    ASSERT_GE(sPeer.WaitFor(10, kPatienceMs).size(), 10u) << "the song did not come through";
    player.Kill();
    dump.Kill();

    SequencerPeer doomed;
    ASSERT_TRUE(doomed.Open("e2e-doomed"));
    Connect(doomed.Address(), sInput);
    Connect(sOutput, doomed.Address());
    doomed.Send({0x90, 0x30, 0x40});
    EXPECT_FALSE(doomed.WaitFor(1).empty());
    doomed.DeletePort();
    Events received = Through({{0x93, 0x3C, 0x64}});
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), Bytes({0x93, 0x3C, 0x64}));
    doomed.Close();
    EXPECT_EQ(Through({{0x94, 0x3C, 0x64}}), Events({{0x94, 0x3C, 0x64}}));
}

// The program is one client; each window adds an input that other programs may write to and
// subscribe from, and an output that they may read and subscribe to, and the same pair for a
// control surface.
TEST_F(AlsaMixerTest, IsOneClientWithTwoPairsOfPortsPerWindow)
{
    Restarts(); // it opens a second window
    // Besides its listener for the sequencer's announcements, which is not offered to others.
    const std::string listener = "\"announcements\" (-w--)";
    const std::string out = "\"Velvane OUT\" (R-e-)";
    const std::string in = "\"Velvane IN\" (-We-)";
    const std::string controlOut = "\"Velvane Control OUT\" (R-e-)";
    const std::string controlIn = "\"Velvane Control IN\" (-We-)";
    EXPECT_EQ(KernelPortLines("velvane"),
              (std::vector<std::string>{listener, out, in, controlOut, controlIn}));
    std::string inputs = Shell("aconnect -i");
    std::string outputs = Shell("aconnect -o");
    EXPECT_NE(inputs.find("'Velvane OUT"), std::string::npos) << inputs;
    EXPECT_EQ(inputs.find("'Velvane IN"), std::string::npos) << inputs;
    EXPECT_NE(outputs.find("'Velvane IN"), std::string::npos) << outputs;
    EXPECT_EQ(outputs.find("'Velvane OUT"), std::string::npos) << outputs;

    ASSERT_EQ(sMixer->SendNew(), 0);
    EXPECT_EQ(X().WaitForWindows(kMixerTitle, 2, kPatienceMs).size(), 2u);
    EXPECT_TRUE(Eventually([] { return KernelPortLines("velvane").size() == 9; }));
    EXPECT_EQ(KernelPortLines("velvane"),
              (std::vector<std::string>{listener, out, in, controlOut, controlIn, out, in,
                                        controlOut, controlIn}));
}

// A source that goes while its note sounds and was the input's last, disconnected with aconnect
// or killed in the middle of a note: its note ends, and nothing else is sent.
TEST_F(AlsaMixerTest, TheNotesOfTheLastSourceToGoAreEnded)
{
    Restarts(); // its connections change
    EXPECT_EQ(Through({{0x90, 0x3C, 0x64}}), Events({{0x90, 0x3C, 0x64}}));
    sPeer.Clear();
    Shell("aconnect -d " + sPeer.Address() + " " + sInput);
    EXPECT_EQ(sPeer.WaitFor(1, kPatienceMs), Events({{0x80, 0x3C, 0x40}}));

    // Another program plays a note and is killed before it ends the note.
    pid_t holder = fork();
    if (holder == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        SequencerPeer peer;
        if (peer.Open("e2e-holder", false) && peer.Subscribe(peer.Address(), sInput) &&
            peer.Send({0x90, 0x3E, 0x64}))
            pause();
        _exit(1);
    }
    ASSERT_GT(holder, 0);
    sPeer.Clear();
    EXPECT_EQ(sPeer.WaitFor(1, kPatienceMs), Events({{0x90, 0x3E, 0x64}}));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(sPeer.WaitFor(2, kPatienceMs), Events({{0x90, 0x3E, 0x64}, {0x80, 0x3E, 0x40}}))
        << sMixer->Log();
    Connect(sPeer.Address(), sInput);
    EXPECT_EQ(Through({}), Events{});
}

// With "Send Mix on Connect" checked, a destination that another program subscribes to the
// output (aconnect) gets the mix.
TEST_F(AlsaMixerTest, ACheckedSendMixOnConnectSendsTheMixToANewDestination)
{
    Restarts(); // the item stays checked
    ASSERT_EQ(Through({{0xB6, 0x0B, 0x46}}), Events({{0xB6, 0x0B, 0x46}}));
    // "Send Mix on Connect" is the Mix menu's last item.
    ASSERT_TRUE(sWindow->ChooseLastItem(3));
    ASSERT_TRUE(Eventually([&] { return sWindow->LastItemTicked(3); }))
        << "Send Mix on Connect is not checked";

    Shell("aconnect -d " + sOutput + " " + sPeer.Address());
    ASSERT_TRUE(Eventually([&] { return !Subscribed(sOutput, sPeer.Address()); }));
    sPeer.Clear();
    Connect(sOutput, sPeer.Address());
    EXPECT_EQ(sPeer.WaitFor(1, kPatienceMs), Events({{0xB6, 0x0B, 0x46}})) << sMixer->Log();
    EXPECT_EQ(Through({}), Events{});
}

// Connections that the user or another program breaks are forgotten, however quickly the
// breaks follow each other: the mixer makes none of them again, neither at once nor when
// their programs come back, while the one left alone is made again when its program is
// started again.
TEST_F(AlsaMixerTest, BrokenConnectionsAreForgottenTheOthersComeBack)
{
    Restarts(); // the peer's connections are forgotten
    // Listeners whose ports all have the same name, as many programs' ports do.
    std::vector<std::unique_ptr<SequencerPeer>> listeners;
    for (int i = 0; i < 4; i++) {
        listeners.push_back(std::make_unique<SequencerPeer>());
        ASSERT_TRUE(listeners.back()->Open("e2e-listener-" + std::to_string(i)));
        Connect(sOutput, listeners.back()->Address());
    }
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(WaitRemembered("out", "e2e-listener-" + std::to_string(i) + ":port"))
            << Config();
    ASSERT_TRUE(WaitRemembered("in", "e2e-peer:port")) << Config();
    ASSERT_TRUE(WaitRemembered("out", "e2e-peer:port")) << Config();

    // Another program takes the listeners off the output, one right after the other.
    for (const auto& listener : listeners)
        ASSERT_TRUE(sPeer.Subscribe(sOutput, listener->Address(), false));
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(WaitRemembered("out", "e2e-listener-" + std::to_string(i) + ":port", false))
            << Config();
    for (const auto& listener : listeners)
        EXPECT_FALSE(Subscribed(sOutput, listener->Address())) << listener->Address();

    // The user takes the peer off the input.
    Shell("aconnect -d " + sPeer.Address() + " " + sInput);
    EXPECT_TRUE(WaitRemembered("in", "e2e-peer:port", false)) << Config();
    EXPECT_TRUE(WaitRemembered("out", "e2e-peer:port")) << Config();

    // Every program starts again, the peer last: once its output connection is back, the
    // mixer has seen all of them.
    for (int i = 0; i < 4; i++) {
        listeners[i]->Close();
        ASSERT_TRUE(listeners[i]->Open("e2e-listener-" + std::to_string(i)));
    }
    sPeer.Close();
    ASSERT_TRUE(sPeer.Open("e2e-peer"));
    EXPECT_TRUE(Eventually([&] { return Subscribed(sOutput, sPeer.Address()); })) << sMixer->Log();
    EXPECT_FALSE(Subscribed(sPeer.Address(), sInput));
    for (const auto& listener : listeners)
        EXPECT_FALSE(Subscribed(sOutput, listener->Address())) << listener->Address();
}

// The virtual card taken away and put back, as a MIDI interface is unplugged and plugged in
// again: meanwhile the menus no longer list it; once it is back, its connections to
// the mixer are made again.
TEST_F(AlsaMixerTest, CardUnpluggedAndPluggedBackIsConnectedAgain)
{
    Restarts(); // the card stays connected
    std::string cardIn, cardOut;
    ASSERT_TRUE(sPeer.Find("Virtual Raw MIDI 0-0", "VirMIDI 0-0", &cardIn));
    ASSERT_TRUE(sPeer.Find("Virtual Raw MIDI 0-1", "VirMIDI 0-1", &cardOut));
    Connect(cardIn, sInput);
    Connect(sOutput, cardOut);
    ASSERT_TRUE(WaitRemembered("in", "Virtual Raw MIDI 0-0:VirMIDI 0-0")) << Config();
    ASSERT_TRUE(WaitRemembered("out", "Virtual Raw MIDI 0-1:VirMIDI 0-1")) << Config();

    // Its device taken from its driver, as the kernel does when a USB interface goes (the
    // module cannot go while its ports are subscribed). The later cases need the card,
    // whatever happens here.
    const std::string driver = "/sys/bus/platform/drivers/snd_virmidi/";
    std::shared_ptr<void> pluggedBack(nullptr, [driver](void*) {
        if (access("/dev/snd/midiC0D0", F_OK) != 0)
            Shell("echo snd_virmidi.0 >" + driver + "bind");
    });
    ASSERT_EQ(Shell("echo snd_virmidi.0 2>&1 >" + driver + "unbind && echo unplugged"),
              "unplugged\n");
    PopupMenu menu;
    // "e2e-peer", "Midi Through".
    EXPECT_TRUE(OpenMenuWith(0, 2, &menu, 0)) << "Input shows " << menu.Count();
    sWindow->CloseMenus();
    EXPECT_TRUE(OpenMenuWith(1, 2, &menu, 0)) << "Output shows " << menu.Count();
    sWindow->CloseMenus();

    ASSERT_EQ(Shell("echo snd_virmidi.0 2>&1 >" + driver + "bind && echo plugged"), "plugged\n");
    ASSERT_TRUE(sPeer.Find("Virtual Raw MIDI 0-0", "VirMIDI 0-0", &cardIn));
    ASSERT_TRUE(sPeer.Find("Virtual Raw MIDI 0-1", "VirMIDI 0-1", &cardOut));
    EXPECT_TRUE(Eventually([&] { return Subscribed(cardIn, sInput); })) << sMixer->Log();
    EXPECT_TRUE(Eventually([&] { return Subscribed(sOutput, cardOut); })) << sMixer->Log();
}

// A control surface, another client of the sequencer, on the control ports: Tab gives the
// first fader the focus, Ctrl+L learns two of the surface's knobs for it; one knob then
// moves the fader and the other follows, the one that moved it hears nothing back, nothing
// played into the control input passes, and a Volume from upstream moves both.
TEST_F(AlsaMixerTest, ASurfaceLearnsAFaderMovesItAndFollowsIt)
{
    // Volume where a fresh start has it; the bindings and the surface's connections stay
    // with this program, so the next case starts another.
    ASSERT_NO_FATAL_FAILURE(Fresh());
    Restarts();
    SequencerPeer surface;
    ASSERT_TRUE(surface.Open("e2e-surface"));
    std::string controlIn, controlOut;
    ASSERT_TRUE(sPeer.Find("velvane", "Velvane Control IN", &controlIn)) << sMixer->Log();
    ASSERT_TRUE(sPeer.Find("velvane", "Velvane Control OUT", &controlOut)) << sMixer->Log();
    Connect(surface.Address(), controlIn);
    Connect(controlOut, surface.Address());

    // Each learnt knob is told where the fader is: Volume's 100.
    X().XDoTool("key --window " + sWindow->Id() + " Tab");
    for (uint8_t knob : {70, 71}) {
        size_t armed = sMixer->Log().size();
        X().XDoTool("key --window " + sWindow->Id() + " ctrl+l");
        ASSERT_TRUE(Eventually([&] {
            return sMixer->Log().find("move the control that is to move fader 1", armed) !=
                   std::string::npos;
        })) << sMixer->Log();
        ASSERT_TRUE(surface.Send({0xB0, knob, 0x05}));
        EXPECT_EQ(surface.WaitFor(1, kPatienceMs), (Events{{0xB0, knob, 0x64}})) << sMixer->Log();
        surface.Clear();
    }

    sPeer.Clear();
    ASSERT_TRUE(surface.Send({0x90, 0x3C, 0x64, 0xB0, 0x07, 0x21, 0xB0, 70, 0x5A}));
    // Knob 70 would hear an echo before knob 71 its feedback.
    EXPECT_EQ(surface.WaitFor(1, kPatienceMs), (Events{{0xB0, 71, 0x5A}}));
    sPeer.Send(kMarker);
    EXPECT_EQ(UntilMarker(), (Events{{0xB0, 0x07, 0x5A}}));

    surface.Clear();
    EXPECT_EQ(Through({{0xB0, 0x07, 0x21}}), (Events{{0xB0, 0x07, 0x21}}));
    Events followed = surface.WaitFor(2, kPatienceMs);
    std::sort(followed.begin(), followed.end());
    EXPECT_EQ(followed, (Events{{0xB0, 70, 0x21}, {0xB0, 71, 0x21}}));
}
