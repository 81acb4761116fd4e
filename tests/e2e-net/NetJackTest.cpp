#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "NetNamespaces.h"
#include "Patience.h"
#include "Velvane.h"
#include "XServer.h"

// The mixer between two computers joined by netjack2 (jackd2): a master server (dummy driver
// with the netmanager) on one, a slave (net driver) on the other, each in a network namespace
// of its own. The mixer runs on the master and on the slave in turn, with a plain JACK client
// at the far end that sends notes and gets them back: they come back byte for byte, and when
// the other computer's server restarts, the mixer's connections come back too.

namespace {

typedef std::vector<uint8_t> Bytes;

const char* const kMixerTitle = "^Velvane \\(Volume\\)$";
const char* const kIn = "velvane:Velvane IN";
const char* const kOut = "velvane:Velvane OUT";
const Bytes kMarker = {0xF6}; // Tune Request: passes the mixer and the network, changes nothing
// The slave's name, which is also the name of its client on the master.
const std::string kSlave = "far";
const std::string kToSlave = kSlave + ":midi_to_slave_1";
const std::string kFromSlave = kSlave + ":midi_from_slave_1";
const char* const kSlaveCapture = "system:midi_capture_1";
const char* const kSlavePlayback = "system:midi_playback_1";

using patience::Promised;

template <typename Condition> bool WaitUntil(Condition done, int ms = 20000)
{
    return patience::WaitUntil(done, ms);
}

std::string hex(const Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t byte : bytes) {
        snprintf(digits, sizeof(digits), "%s%02X", text.empty() ? "" : " ", byte);
        text += digits;
    }
    return text;
}

// The plain client at one end (see NetPeer.cpp), with the events it sent and received.
class Peer
{
public:
    struct Event
    {
        bool sent;
        unsigned long long time; // microseconds
        Bytes bytes;
    };

    Peer(const std::string& directory, const std::string& name) : fName(name)
    {
        fFifo = directory + "/" + name + ".fifo";
        fLog = directory + "/" + name + ".log";
        mkfifo(fFifo.c_str(), 0600);
    }
    ~Peer() { Stop(); }

    // Connected, and kept so, to the ports `to` and `from` of that server.
    bool Start(const std::string& server, const std::string& to, const std::string& from)
    {
        fProcess.Stop();
        if (!fProcess.Start({NET_PEER_PROGRAM, fName, fFifo, to, from},
                            {"JACK_DEFAULT_SERVER=" + server}, fLog))
            return false;
        if (fWrite < 0)
            fWrite = open(fFifo.c_str(), O_RDWR);
        return WaitUntil([&] { return Log().rfind("ready\n", 0) == 0; });
    }
    void Stop()
    {
        fProcess.Stop();
        if (fWrite >= 0)
            close(fWrite);
        fWrite = -1;
    }

    void Send(const Bytes& message)
    {
        std::string line = hex(message) + "\n";
        ASSERT_EQ(write(fWrite, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    std::vector<Event> Events() const
    {
        std::vector<Event> events;
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string kind;
            Event event;
            words >> kind >> event.time;
            event.sent = kind == "sent";
            if (kind != "sent" && kind != "received")
                continue;
            for (unsigned value; words >> std::hex >> value;)
                event.bytes.push_back(static_cast<uint8_t>(value));
            events.push_back(event);
        }
        return events;
    }
    std::vector<Bytes> Received() const
    {
        std::vector<Bytes> received;
        for (const Event& event : Events()) {
            if (!event.sent)
                received.push_back(event.bytes);
        }
        return received;
    }

    std::string In() const { return fName + ":in"; }
    std::string Out() const { return fName + ":out"; }

private:
    std::string Log() const
    {
        std::ifstream file(fLog);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string fName;
    std::string fFifo;
    std::string fLog;
    int fWrite = -1;
    ChildProcess fProcess;
};

class NetJackTest : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { XServer::Shared().Stop(); }

    void SetUp() override
    {
        std::string reason = _Missing();
        if (reason.empty() && !X().Start(&reason))
            reason = "no X server: " + reason;
        if (reason.empty())
            fNetwork.Start(&reason);
        if (reason.empty() && !(_TakeName(&fNames[0]) && _TakeName(&fNames[1])))
            reason = "every JACK server name of the tests is taken";
        char directory[] = "/tmp/velvane-net-XXXXXX";
        if (reason.empty() && mkdtemp(directory) == nullptr)
            reason = "no temporary folder";
        fDirectory = directory;
        if (reason.empty() && !StartMaster())
            reason = "the netjack2 master did not start: " + Log("master");
        if (reason.empty() && !StartSlave())
            reason = "the netjack2 slave found no master: " + Log("slave") + Log("master");
        if (!reason.empty()) {
            if (Promised())
                FAIL() << reason;
            GTEST_SKIP() << reason;
        }
    }

    void TearDown() override
    {
        fMixer.reset();
        fPeer.reset();
        fSlave.Stop();
        fMaster.Stop();
        fNetwork.Stop();
        for (int lock : fNameLocks) {
            if (lock >= 0)
                close(lock);
        }
        if (!fDirectory.empty() && getenv("VELVANE_E2E_KEEP") == nullptr)
            ChildProcess::Shell("rm -rf '" + fDirectory + "'");
    }

    static XServer& X() { return XServer::Shared(); }

    const std::string& Master() const { return fNames[0]; }
    const std::string& SlaveServer() const { return fNames[1]; }

    // JACK keeps a table of eight servers per user, and a killed server keeps its entry until
    // one of the same name starts: the names come from the pool that the other JACK tests take
    // theirs from, under the same locks, so that what a killed run left is reused.
    bool _TakeName(std::string* name)
    {
        for (int i = 0; i < 8; i++) {
            std::string candidate = "velvane-test-" + std::to_string(i);
            int lock =
                open(("/tmp/" + candidate + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (lock < 0)
                continue;
            // (A server that answers without the lock held is another user's.)
            if (flock(lock, LOCK_EX | LOCK_NB) == 0 &&
                Jack(candidate, "jack_lsp").find("system:") == std::string::npos) {
                *name = candidate;
                fNameLocks.push_back(lock);
                return true;
            }
            close(lock);
        }
        return false;
    }

    std::string Log(const std::string& name) const
    {
        std::ifstream file(fDirectory + "/" + name + ".log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string Jack(const std::string& server, const std::string& command) const
    {
        return ChildProcess::Shell("env JACK_DEFAULT_SERVER='" + server + "' " + command);
    }

    // Every port of the server, and what it is connected to.
    std::map<std::string, std::set<std::string>> Graph(const std::string& server) const
    {
        std::map<std::string, std::set<std::string>> graph;
        std::istringstream lines(Jack(server, "jack_lsp -c"));
        std::string port;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty())
                continue;
            if (line[0] != ' ')
                graph[port = line];
            else
                graph[port].insert(line.substr(line.find_first_not_of(' ')));
        }
        return graph;
    }
    bool HasPort(const std::string& server, const std::string& port) const
    {
        return Graph(server).count(port) != 0;
    }
    bool Connected(const std::string& server, const std::string& from, const std::string& to)
    {
        auto graph = Graph(server);
        return graph.count(from) != 0 && graph[from].count(to) != 0;
    }
    void Connect(const std::string& server, const std::string& from, const std::string& to)
    {
        Jack(server, "jack_connect '" + from + "' '" + to + "'");
        ASSERT_TRUE(WaitUntil([&] { return Connected(server, from, to); })) << from << " -> " << to;
    }

    bool StartMaster()
    {
        std::string jackd = ChildProcess::Find("jackd");
        if (!fMaster.Start(fNetwork.Inside(0, {jackd, "--no-realtime", "-n", Master(), "-d",
                                               "dummy", "-r", "48000", "-p", "256"}),
                           {}, fDirectory + "/master.log") ||
            !WaitUntil([&] { return HasPort(Master(), "system:capture_1"); }, 10000))
            return false;
        // The netmanager runs inside the server, in the master's namespace.
        std::string command;
        for (const std::string& argument :
             fNetwork.Inside(0, {ChildProcess::Find("jack_load"), "-s", Master(), "netmanager"}))
            command += "'" + argument + "' ";
        ChildProcess::Shell(command);
        return WaitUntil([&] { return Jack(Master(), "jack_lsp").find("system:") == 0; });
    }

    bool StartSlave()
    {
        std::string jackd = ChildProcess::Find("jackd");
        return fSlave.Start(
                   fNetwork.Inside(1, {jackd, "--no-realtime", "-n", SlaveServer(), "-d", "net",
                                       "-n", kSlave, "-i", "1", "-o", "1", "-C", "0", "-P", "0"}),
                   {}, fDirectory + "/slave.log") &&
               WaitUntil([&] { return HasPort(SlaveServer(), kSlaveCapture); }) &&
               WaitUntil([&] { return HasPort(Master(), kToSlave); });
    }

    void LaunchMixer(const std::string& server)
    {
        fMixer = std::make_unique<Velvane>(X().Display(), "jack");
        fMixer->SetVariable("JACK_DEFAULT_SERVER=" + server);
        ASSERT_TRUE(fMixer->Launch());
        ASSERT_EQ(X().WaitForWindows(kMixerTitle, 1, 15000).size(), 1u) << fMixer->Log();
        ASSERT_TRUE(WaitUntil([&] { return HasPort(server, kIn) && HasPort(server, kOut); }))
            << fMixer->Log();
    }

    void StartPeer(const std::string& server, const std::string& to, const std::string& from)
    {
        if (!fPeer)
            fPeer = std::make_unique<Peer>(fDirectory, "far-end");
        ASSERT_TRUE(fPeer->Start(server, to, from)) << Log("far-end");
        ASSERT_TRUE(WaitUntil([&] {
            return Connected(server, fPeer->Out(), to) && Connected(server, from, fPeer->In());
        })) << Jack(server, "jack_lsp -c");
    }

    // The mixer has noted the connection, whoever made it.
    bool Remembered(const std::string& port) const
    {
        std::ifstream file(fMixer->RuntimeDir() + "/config/velvane/connections");
        std::stringstream text;
        text << file.rdbuf();
        return text.str().find("\t" + port + "\t") != std::string::npos;
    }

    // The marker, until one comes back: the first cycles after a connection may drop it on the
    // way (the slave syncs with the master over several), and the notes that count come after.
    bool Prime()
    {
        for (int i = 0; i < 100; i++) {
            fPeer->Send(kMarker);
            if (WaitUntil([&] { return !fPeer->Received().empty(); }, 200))
                return true;
        }
        return false;
    }

    // Notes of every channel, with the marker after them; what came back before the marker, in
    // hex.
    // A slave starved of time by a busy machine loses its master for a moment and its driver
    // starts again, which may cost events on their way: a passage in which it did so runs again,
    // three times at most. What goes wrong every time still fails the test.
    std::vector<std::string> RoundTrip()
    {
        std::vector<std::string> back;
        for (int attempt = 0; attempt < 3; attempt++) {
            int restarts = DriverRestarts();
            back = _Passage();
            if (DriverRestarts() == restarts)
                break;
        }
        return back;
    }

    int DriverRestarts() const
    {
        std::string log = Log("slave");
        int count = 0;
        for (size_t at = log.find("Driver is restarted"); at != std::string::npos;
             at = log.find("Driver is restarted", at + 1))
            count++;
        return count;
    }

    std::vector<std::string> _Passage()
    {
        if (!Prime())
            return {"(not even the marker came back)"};
        size_t before = fPeer->Received().size();
        std::vector<Bytes> sent = Played();
        for (const Bytes& message : sent)
            fPeer->Send(message);
        fPeer->Send(kMarker);
        WaitUntil([&] {
            auto received = fPeer->Received();
            return received.size() > before && received.back() == kMarker;
        });
        auto received = fPeer->Received();
        std::vector<Bytes> back(received.begin() + before, received.end());
        while (!back.empty() && back.front() == kMarker)
            back.erase(back.begin());
        if (!back.empty() && back.back() == kMarker)
            back.pop_back();
        return Hex(back);
    }

    // How long the notes of the last passage took to come back, in frames at 48 kHz: the
    // shortest and the longest (a figure to print, never to judge).
    std::pair<long, long> NoteDelays() const
    {
        std::vector<unsigned long long> sent, received;
        for (const Peer::Event& event : fPeer->Events()) {
            if (event.bytes.size() == 3 && (event.bytes[0] & 0xE0) == 0x80)
                (event.sent ? sent : received).push_back(event.time);
        }
        size_t count = Notes().size();
        if (sent.size() < count || received.size() < count)
            return {-1, -1};
        long shortest = LONG_MAX, longest = 0;
        for (size_t i = 0; i < count; i++) {
            long frames = static_cast<long>(received[received.size() - count + i] -
                                            sent[sent.size() - count + i]) *
                          48 / 1000;
            shortest = std::min(shortest, frames);
            longest = std::max(longest, frames);
        }
        return {shortest, longest};
    }

    static std::vector<std::string> Hex(const std::vector<Bytes>& messages)
    {
        std::vector<std::string> text;
        for (const Bytes& message : messages)
            text.push_back(hex(message));
        return text;
    }

    static std::vector<Bytes> Notes()
    {
        std::vector<Bytes> notes;
        for (uint8_t channel = 0; channel < 16; channel++) {
            notes.push_back(
                {uint8_t(0x90 | channel), uint8_t(36 + channel * 5), uint8_t(1 + channel * 8)});
            notes.push_back({uint8_t(0x80 | channel), uint8_t(36 + channel * 5), 0x40});
        }
        notes.push_back({0x9F, 0x7F, 0x7F});
        notes.push_back({0x9F, 0x7F, 0x00});
        return notes;
    }

    // The notes, with a Program Change, a controller and a bend, each followed by a System
    // Exclusive message: netjack2 carries no event longer than four bytes, and sends zeros of
    // its length instead. Those are no message; an earlier event's status must not make them
    // one (six Program Changes to 0, Bank Selects, bends to the bottom).
    static std::vector<Bytes> Played()
    {
        const Bytes systemExclusive = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
        std::vector<Bytes> played = {{0xC3, 0x05},    systemExclusive,    {0xB0, 0x01, 0x64},
                                     systemExclusive, {0xE2, 0x00, 0x40}, systemExclusive};
        for (const Bytes& note : Notes())
            played.push_back(note);
        return played;
    }
    // The mixer said that it dropped what netjack2 made of the System Exclusive messages.
    bool ZerosReported() const
    {
        return WaitUntil([&] {
            return fMixer->Log().find("incoming events dropped: data bytes") != std::string::npos;
        });
    }

    static std::vector<Bytes> Expected()
    {
        std::vector<Bytes> expected = {{0xC3, 0x05}, {0xB0, 0x01, 0x64}, {0xE2, 0x00, 0x40}};
        for (const Bytes& note : Notes())
            expected.push_back(note);
        return expected;
    }

    std::string _Missing() const
    {
        for (const char* tool : {"xdotool", "jackd", "jack_load", "jack_lsp", "jack_connect",
                                 "unshare", "nsenter", "ip"}) {
            if (ChildProcess::Find(tool).empty())
                return std::string(tool) + " is not installed";
        }
        if (geteuid() != 0)
            return "network namespaces need root";
        return "";
    }

    NetNamespaces fNetwork;
    std::string fNames[2];
    std::vector<int> fNameLocks;
    std::string fDirectory;
    ChildProcess fMaster;
    ChildProcess fSlave;
    std::unique_ptr<Velvane> fMixer;
    std::unique_ptr<Peer> fPeer;
};

// The mixer on the master, the far end on the slave: each note crosses the network twice.
TEST_F(NetJackTest, MixerOnTheMasterKeepsItsConnectionsWhenTheSlaveRestarts)
{
    StartPeer(SlaveServer(), kSlavePlayback, kSlaveCapture);
    // First without the mixer, as the network's share of the figures below.
    Connect(Master(), kFromSlave, kToSlave);
    RoundTrip();
    std::pair<long, long> network = NoteDelays();
    Jack(Master(), "jack_disconnect '" + kFromSlave + "' '" + kToSlave + "'");
    LaunchMixer(Master());
    Connect(Master(), kFromSlave, kIn);
    Connect(Master(), kOut, kToSlave);
    ASSERT_TRUE(WaitUntil([&] { return Remembered(kFromSlave) && Remembered(kToSlave); }));
    EXPECT_EQ(RoundTrip(), Hex(Expected()));
    EXPECT_TRUE(ZerosReported()) << fMixer->Log();
    std::pair<long, long> mixer = NoteDelays();
    printf("netjack2 round trip of a note, in frames at 48 kHz (period 256): straight back on the "
           "master %ld..%ld, through the mixer %ld..%ld\n",
           network.first, network.second, mixer.first, mixer.second);

    fSlave.Kill();
    fPeer->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !HasPort(Master(), kToSlave); }));
    ASSERT_TRUE(StartSlave()) << Log("slave");
    EXPECT_TRUE(WaitUntil([&] { return Connected(Master(), kFromSlave, kIn); })) << fMixer->Log();
    EXPECT_TRUE(WaitUntil([&] { return Connected(Master(), kOut, kToSlave); }));
    StartPeer(SlaveServer(), kSlavePlayback, kSlaveCapture);
    EXPECT_EQ(RoundTrip(), Hex(Expected()));
}

// The mixer on the slave, the far end on the master. When the master restarts, the slave's
// server takes its capture port away without saying so and registers it again.
TEST_F(NetJackTest, MixerOnTheSlaveKeepsBothConnectionsWhenTheMasterRestarts)
{
    StartPeer(Master(), kToSlave, kFromSlave);
    LaunchMixer(SlaveServer());
    Connect(SlaveServer(), kSlaveCapture, kIn);
    Connect(SlaveServer(), kOut, kSlavePlayback);
    ASSERT_TRUE(WaitUntil([&] { return Remembered(kSlaveCapture) && Remembered(kSlavePlayback); }));
    EXPECT_EQ(RoundTrip(), Hex(Expected()));
    EXPECT_TRUE(ZerosReported()) << fMixer->Log();

    fPeer->Stop();
    fMaster.Stop();
    ASSERT_TRUE(StartMaster()) << Log("master");
    ASSERT_TRUE(WaitUntil([&] { return HasPort(Master(), kToSlave); })) << Log("slave");
    EXPECT_TRUE(WaitUntil([&] { return Connected(SlaveServer(), kSlaveCapture, kIn); }))
        << fMixer->Log();
    EXPECT_TRUE(WaitUntil([&] { return Connected(SlaveServer(), kOut, kSlavePlayback); }));
    StartPeer(Master(), kToSlave, kFromSlave);
    EXPECT_EQ(RoundTrip(), Hex(Expected()));
}

} // namespace
