#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "JackServer.h"
#include "Tools.h"
#include "Velvane.h"
#include "Waiting.h"
#include "XServer.h"

// The mixer while its MIDI graph changes under it, as users change theirs: the JACK server
// stopped and started again, the mixer started first, another program restarted, a
// connection broken, the mixer itself quit and started again. Its connections to other
// programs come back each time, except those the user broke.

namespace {

const char* const kMixerTitle = "^Velvane \\(Volume\\)$";
const char* const kIn = "velvane:Velvane IN";
const char* const kOut = "velvane:Velvane OUT";
// The other programs: jackd2's own tools.
const char* const kMonitor = "midi-monitor:input";
const char* const kSequencer = "e2e-sequencer:out";

class JackRestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VELVANE_REQUIRE(
            missing_tools({"xdotool", "jackd", "jack_lsp", "jack_midi_dump", "jack_midiseq"}));
        std::string reason;
        VELVANE_REQUIRE(XServer::Shared().Start(&reason) ? "" : reason);
        VELVANE_REQUIRE(JackServer::Default().StartShared(&reason) ? "" : reason);
        fMixer = std::make_unique<Velvane>(X().Display(), "jack");
    }

    void TearDown() override
    {
        fMonitor.Stop();
        fSequencer.Stop();
        fMixer.reset();
        // The next test finds a server, whatever this one did to it.
        std::string reason;
        if (!JackServer::Default().Running())
            JackServer::Default().Restart(&reason);
    }

    static XServer& X() { return XServer::Shared(); }
    static JackServer& Jack() { return JackServer::Default(); }

    void LaunchMixer()
    {
        ASSERT_TRUE(fMixer->Launch());
        ASSERT_EQ(X().WaitForWindows(kMixerTitle, 1, 15000).size(), 1u) << fMixer->Log();
    }

    void StartPeers()
    {
        ASSERT_TRUE(fMonitor.Start({ChildProcess::Find("jack_midi_dump")}));
        ASSERT_TRUE(fSequencer.Start(
            {ChildProcess::Find("jack_midiseq"), "e2e-sequencer", "48000", "0", "60", "100"}));
        ASSERT_TRUE(WaitForPort(kMonitor));
        ASSERT_TRUE(WaitForPort(kSequencer));
    }

    void StopPeers()
    {
        fMonitor.Stop();
        fSequencer.Stop();
    }

    // Every port and, indented below it, what it is connected to.
    std::string Graph() const { return Jack().Run("jack_lsp -c"); }

    bool HasPort(const std::string& port) const
    {
        std::istringstream lines(Graph());
        for (std::string line; std::getline(lines, line);) {
            if (line == port)
                return true;
        }
        return false;
    }

    bool IsConnected(const std::string& from, const std::string& to) const
    {
        std::istringstream lines(Graph());
        bool inFrom = false;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] != ' ')
                inFrom = line == from;
            else if (inFrom && line.find_first_not_of(' ') != std::string::npos &&
                     line.substr(line.find_first_not_of(' ')) == to)
                return true;
        }
        return false;
    }

    template <typename Condition> static bool WaitUntil(Condition done, int ms = 15000)
    {
        for (int waited = 0; waited <= ms; waited += 50) {
            if (done())
                return true;
            Pause(50);
        }
        return false;
    }

    bool WaitForPort(const std::string& port)
    {
        return WaitUntil([&] { return HasPort(port); });
    }

    bool WaitConnected(const std::string& from, const std::string& to)
    {
        return WaitUntil([&] { return IsConnected(from, to); });
    }

    std::string ConfigPath() const { return fMixer->RuntimeDir() + "/config/velvane/connections"; }

    std::string Config() const
    {
        std::ifstream file(ConfigPath());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The mixer has noted the connection, whoever made it.
    bool WaitRemembered(const std::string& port, bool remembered = true)
    {
        return WaitUntil(
            [&] { return (Config().find("\t" + port + "\t") != std::string::npos) == remembered; });
    }

    void ConnectBoth()
    {
        Jack().Run(std::string("jack_connect ") + kSequencer + " '" + kIn + "'");
        Jack().Run(std::string("jack_connect '") + kOut + "' " + kMonitor);
        ASSERT_TRUE(WaitRemembered(kSequencer)) << Config();
        ASSERT_TRUE(WaitRemembered(kMonitor)) << Config();
    }

    static int Count(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            count++;
        return count;
    }

    std::unique_ptr<Velvane> fMixer;
    ChildProcess fMonitor;
    ChildProcess fSequencer;
};

class ServerRestartTest : public JackRestartTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ServerRestartTest, PortsAndConnectionsComeBack)
{
    LaunchMixer();
    StartPeers();
    ConnectBoth();

    Jack().Kill(GetParam());
    StopPeers();
    ASSERT_TRUE(WaitUntil([&] { return fMixer->Log().find("has gone") != std::string::npos; }))
        << fMixer->Report();
    std::string reason;
    ASSERT_TRUE(Jack().Restart(&reason)) << reason;
    StartPeers();
    ASSERT_TRUE(WaitUntil([&] { return fMixer->Log().find("MIDI: reached") != std::string::npos; }))
        << Graph() << fMixer->Report();
    EXPECT_TRUE(WaitForPort(kIn)) << fMixer->Log();
    EXPECT_TRUE(WaitForPort(kOut));
    EXPECT_TRUE(WaitConnected(kSequencer, kIn)) << Graph();
    EXPECT_TRUE(WaitConnected(kOut, kMonitor)) << Graph();
    std::string log = fMixer->Log();
    EXPECT_EQ(Count(log, "MIDI: the JACK server has gone; waiting for JACK\n"), 1) << log;
    EXPECT_EQ(Count(log, "MIDI: reached the JACK server\n"), 1) << log;
    EXPECT_TRUE(fMixer->Process().Running());
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerRestartTest, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Killed" : "Terminated");
                         });

TEST_F(JackRestartTest, StartedBeforeTheServerItWaitsForIt)
{
    Jack().Kill(SIGTERM);
    LaunchMixer();
    ASSERT_TRUE(WaitUntil([&] {
        return fMixer->Log().find("MIDI: no MIDI service: waiting for JACK\n") != std::string::npos;
    })) << fMixer->Log();
    std::string reason;
    ASSERT_TRUE(Jack().Restart(&reason)) << reason;
    EXPECT_TRUE(WaitForPort(kIn)) << fMixer->Log();
    EXPECT_TRUE(WaitForPort(kOut));
    StartPeers();
    Jack().Run(std::string("jack_connect '") + kOut + "' " + kMonitor);
    EXPECT_TRUE(WaitConnected(kOut, kMonitor));
}

TEST_F(JackRestartTest, RestartedProgramIsConnectedAgain)
{
    LaunchMixer();
    StartPeers();
    ConnectBoth();
    StopPeers();
    ASSERT_TRUE(WaitUntil([&] { return !HasPort(kMonitor) && !HasPort(kSequencer); }));
    StartPeers();
    EXPECT_TRUE(WaitConnected(kSequencer, kIn)) << Graph();
    EXPECT_TRUE(WaitConnected(kOut, kMonitor)) << Graph();
}

TEST_F(JackRestartTest, ConnectionTheUserBrokeIsForgotten)
{
    LaunchMixer();
    StartPeers();
    ConnectBoth();
    Jack().Run(std::string("jack_disconnect ") + kSequencer + " '" + kIn + "'");
    ASSERT_TRUE(WaitRemembered(kSequencer, false)) << Config();
    EXPECT_TRUE(WaitRemembered(kMonitor)) << Config();

    // Both programs come back, the sequencer first: when the monitor is connected again,
    // the mixer has seen the sequencer too.
    StopPeers();
    ASSERT_TRUE(WaitUntil([&] { return !HasPort(kMonitor) && !HasPort(kSequencer); }));
    ASSERT_TRUE(fSequencer.Start(
        {ChildProcess::Find("jack_midiseq"), "e2e-sequencer", "48000", "0", "60", "100"}));
    ASSERT_TRUE(WaitForPort(kSequencer));
    ASSERT_TRUE(fMonitor.Start({ChildProcess::Find("jack_midi_dump")}));
    EXPECT_TRUE(WaitConnected(kOut, kMonitor)) << Graph();
    EXPECT_FALSE(IsConnected(kSequencer, kIn)) << Graph();
}

TEST_F(JackRestartTest, ConnectionsOutliveTheProgram)
{
    LaunchMixer();
    StartPeers();
    ConnectBoth();
    fMixer->Process().Stop();
    ASSERT_FALSE(HasPort(kIn));
    EXPECT_NE(Config().find("velvane-connections 1\n"), std::string::npos) << Config();

    LaunchMixer();
    EXPECT_TRUE(WaitConnected(kSequencer, kIn)) << Graph() << fMixer->Log();
    EXPECT_TRUE(WaitConnected(kOut, kMonitor)) << Graph();
}

TEST_F(JackRestartTest, DamagedConnectionsFileIsReportedAndLeftAlone)
{
    const std::string damaged = "velvane-connections 1\n1\tsideways\tx:y\tY\n";
    ChildProcess::Shell("mkdir -p '" + fMixer->RuntimeDir() + "/config/velvane'");
    {
        std::ofstream file(ConfigPath());
        file << damaged;
    }
    LaunchMixer();
    StartPeers();
    Jack().Run(std::string("jack_connect '") + kOut + "' " + kMonitor);
    ASSERT_TRUE(WaitConnected(kOut, kMonitor));
    EXPECT_TRUE(WaitForPort(kIn));
    std::string log = fMixer->Log();
    EXPECT_EQ(Count(log, "Velvane: ignoring " + ConfigPath() + " (line 2: "), 1) << log;
    EXPECT_EQ(Config(), damaged);
    EXPECT_TRUE(fMixer->Process().Running());
}

} // namespace
