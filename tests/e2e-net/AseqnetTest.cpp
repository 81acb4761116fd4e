#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "Patience.h"
#include "SequencerPeer.h"
#include "Velvane.h"
#include "XServer.h"

// The mixer between the two ends of aseqnet (alsa-utils), which joins ALSA sequencers over
// TCP, inside the test machine: a program sends to the network client's port, the network
// server's port feeds the mixer and takes what the mixer sends, which comes out of the client
// port again. Everything comes back byte for byte, System Exclusive included; when both ends
// are stopped and started again, the mixer's connections to the server's port come back.

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<Bytes> Events;

const char* const kMixerTitle = "^Velvane \\(Volume\\)$";
const Bytes kMarker = {0xF6};
constexpr int kPatienceMs = 60000;
const char* const kTcpPort = "40102"; // not aseqnet's default, which a user's may hold

using patience::Pause;
using patience::Promised;

template <typename Condition> bool Eventually(Condition condition)
{
    return patience::WaitUntil(condition, kPatienceMs);
}

// Whether a socket of this machine listens on the TCP port (the kernel's own table: a probe
// connection would be taken for a client).
bool listening(const char* port)
{
    char hex[8];
    snprintf(hex, sizeof(hex), ":%04X", unsigned(atoi(port)));
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line); // the heading
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0 && state == "0A")
                return true;
        }
    }
    return false;
}

class AseqnetTest : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { XServer::Shared().Stop(); }

    void SetUp() override
    {
        std::string reason;
        for (const char* tool : {"Xvfb", "xdotool", "aconnect", "aseqnet"}) {
            if (reason.empty() && ChildProcess::Find(tool).empty())
                reason = std::string(tool) + " is not installed";
        }
        snd_seq_t* seq = nullptr;
        if (reason.empty() && snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            reason = "no ALSA sequencer here";
        if (seq != nullptr)
            snd_seq_close(seq);
        if (!reason.empty()) {
            if (Promised())
                FAIL() << reason;
            GTEST_SKIP() << reason;
        }
        // aseqnet's server listens on every address; the machine's loopback is its network.
        ChildProcess::Shell("ip link set lo up");
        // Xvfb's first start in a fresh test machine reads its fonts and keymaps through the
        // machine's share, which on a loaded host has taken longer than the X helper waits
        // (6 s at a load of 25 on 15 cores; 2 s once they are cached): it gets one more.
        bool started = XServer::Shared().Start(&reason) || XServer::Shared().Start(&reason);
        ASSERT_TRUE(started) << reason;
        ASSERT_TRUE(fPeer.Open("far-end"));
        fMixer = std::make_unique<Velvane>(XServer::Shared().Display(), "alsa");
        ASSERT_TRUE(fMixer->Launch());
        ASSERT_EQ(XServer::Shared().WaitForWindows(kMixerTitle, 1, kPatienceMs).size(), 1u)
            << fMixer->Log();
        ASSERT_TRUE(fPeer.Find("velvane", "Velvane IN", &fIn)) << fMixer->Log();
        ASSERT_TRUE(fPeer.Find("velvane", "Velvane OUT", &fOut)) << fMixer->Log();
    }

    void TearDown() override
    {
        fClient.Stop();
        fServer.Stop();
        fMixer.reset();
        fPeer.Close();
    }

    // Both ends of the network, and the far end's connections to the client's end (which a
    // new client has anew each time).
    void StartNetwork()
    {
        std::string aseqnet = ChildProcess::Find("aseqnet");
        std::string log = fMixer->RuntimeDir();
        ASSERT_TRUE(fServer.Start({aseqnet, "-p", kTcpPort, "-n", "net-server"}, {},
                                  log + "/aseqnet-server.log"));
        ASSERT_TRUE(fPeer.Find("net-server", "Network", &fServerEnd));
        // A client that finds no server gives up and goes, and its port, which it makes
        // first, with it: once the server listens, one client is started, and waited for. (A
        // client started again and again while a loaded machine was slow to show its port
        // let the test subscribe to ports on their way out.)
        ASSERT_TRUE(Eventually([] { return listening(kTcpPort); }))
            << "aseqnet's server never listened on " << kTcpPort;
        ASSERT_TRUE(fClient.Start({aseqnet, "-p", kTcpPort, "-n", "net-client", "127.0.0.1"}, {},
                                  log + "/aseqnet-client.log"));
        ASSERT_TRUE(fPeer.Find("net-client", "Network", &fClientEnd));
        ASSERT_TRUE(fPeer.Subscribe(fPeer.Address(), fClientEnd));
        ASSERT_TRUE(fPeer.Subscribe(fClientEnd, fPeer.Address()));
    }

    void StopNetwork()
    {
        fClient.Stop();
        fServer.Stop();
    }

    std::string Remembered() const
    {
        std::ifstream file(fMixer->RuntimeDir() + "/config/velvane/connections");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The messages, then the marker, round the loop; what came back before the marker. The
    // first ones after the network started may find a subscription not yet made on the way:
    // the marker goes first, until it comes back.
    Events RoundTrip(const Events& messages)
    {
        fPeer.Clear();
        bool primed = false;
        for (int i = 0; i < 50 && !primed; i++) {
            fPeer.Send(kMarker);
            primed = !fPeer.WaitFor(1, 200).empty();
        }
        if (!primed)
            return {{0xFF, 0xFF}};
        Pause(200);
        fPeer.Clear();
        for (const Bytes& message : messages)
            fPeer.Send(message);
        fPeer.Send(kMarker);
        Events received;
        Eventually([&] {
            received = fPeer.WaitFor(0, 0);
            return !received.empty() && received.back() == kMarker;
        });
        if (!received.empty() && received.back() == kMarker)
            received.pop_back();
        return received;
    }

    static Events Played()
    {
        Events played = {{0xC3, 0x05},
                         {0xB0, 0x01, 0x64},
                         {0xE2, 0x00, 0x40},
                         {0xF0, 0x7D, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7}};
        for (uint8_t channel = 0; channel < 16; channel++) {
            played.push_back(
                {uint8_t(0x90 | channel), uint8_t(36 + channel * 5), uint8_t(1 + channel * 8)});
            played.push_back({uint8_t(0x80 | channel), uint8_t(36 + channel * 5), 0x40});
        }
        return played;
    }

    SequencerPeer fPeer;
    std::unique_ptr<Velvane> fMixer;
    ChildProcess fServer;
    ChildProcess fClient;
    std::string fIn, fOut, fServerEnd, fClientEnd;
};

TEST_F(AseqnetTest, MixerBetweenTheEndsPassesEverythingAndReconnects)
{
    StartNetwork();
    ASSERT_TRUE(fPeer.Subscribe(fServerEnd, fIn));
    ASSERT_TRUE(fPeer.Subscribe(fOut, fServerEnd));
    ASSERT_TRUE(Eventually([&] {
        std::string remembered = Remembered();
        return remembered.find("1\tin\tnet-server:Network\t") != std::string::npos &&
               remembered.find("1\tout\tnet-server:Network\t") != std::string::npos;
    })) << Remembered();
    EXPECT_EQ(RoundTrip(Played()), Played());

    StopNetwork();
    StartNetwork();
    EXPECT_EQ(RoundTrip(Played()), Played()) << fMixer->Log();
}

} // namespace
