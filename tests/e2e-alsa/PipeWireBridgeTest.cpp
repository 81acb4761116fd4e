#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Tools.h"
#include "Velvane.h"
#include "XServer.h"

// The mixer on the ALSA sequencer inside a PipeWire session, as on most desktops now:
// PipeWire's ALSA MIDI bridge shows the mixer's ports in PipeWire's graph, and a JACK program
// run under pw-jack plays into the mixer and hears what it sends. No sound card is needed;
// PipeWire's dummy driver keeps the graph running.

namespace {

constexpr int kPatienceMs = 60000;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <typename Condition> bool Eventually(Condition condition, int ms = kPatienceMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The line of `pw-link` listing (-o outputs, -i inputs) that names the port, or "".
std::string GraphPort(const std::string& environment, const char* which, const std::string& name)
{
    std::istringstream lines(ChildProcess::Shell("env " + environment + " pw-link " + which));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() >= name.size() &&
            line.compare(line.size() - name.size(), name.size(), name) == 0)
            return line;
    }
    return "";
}

// A PipeWire session of its own: the bus, the server and its session manager, in a runtime
// folder of the test's. The desktop's logind is not there, so WirePlumber is told not to ask
// it who owns the seat (it gives up otherwise).
class PipeWireSession
{
public:
    ~PipeWireSession()
    {
        fManager.Stop();
        fServer.Stop();
        fBus.Stop();
        if (!fDir.empty())
            ChildProcess::Shell("rm -rf '" + fDir + "'");
    }

    bool Start(std::string* reason)
    {
        char dir[] = "/tmp/velvane-pipewire-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            *reason = "no runtime folder";
            return false;
        }
        fDir = dir;
        std::string config = fDir + "/config/wireplumber/bluetooth.lua.d";
        ChildProcess::Shell("mkdir -p '" + config + "'");
        std::ofstream(config + "/51-no-logind.lua")
            << "bluez_monitor.properties[\"with-logind\"] = false\n";
        std::string bus = "unix:path=" + fDir + "/bus";
        fEnvironment = {"XDG_RUNTIME_DIR=" + fDir, "XDG_CONFIG_HOME=" + fDir + "/config",
                        "DBUS_SESSION_BUS_ADDRESS=" + bus};
        if (!fBus.Start(
                {ChildProcess::Find("dbus-daemon"), "--session", "--nofork", "--address=" + bus},
                fEnvironment, fDir + "/dbus.log") ||
            !Eventually([&] { return access((fDir + "/bus").c_str(), F_OK) == 0; })) {
            *reason = "the session bus did not start";
            return false;
        }
        fServer.Start({ChildProcess::Find("pipewire")}, fEnvironment, fDir + "/pipewire.log");
        if (!Eventually([&] { return access((fDir + "/pipewire-0").c_str(), F_OK) == 0; })) {
            *reason = "PipeWire did not start: " + ReadFile(fDir + "/pipewire.log");
            return false;
        }
        fManager.Start({ChildProcess::Find("wireplumber")}, fEnvironment,
                       fDir + "/wireplumber.log");
        return true;
    }

    std::string Log() const
    {
        return "--- pipewire\n" + ReadFile(fDir + "/pipewire.log") + "--- wireplumber\n" +
               ReadFile(fDir + "/wireplumber.log");
    }
    const std::vector<std::string>& Environment() const { return fEnvironment; }
    std::string Words() const
    {
        std::string words;
        for (const std::string& variable : fEnvironment)
            words += "'" + variable + "' ";
        return words;
    }
    const std::string& Dir() const { return fDir; }
    bool ManagerRunning() { return fManager.Running(); }

private:
    std::string fDir;
    std::vector<std::string> fEnvironment;
    ChildProcess fBus;
    ChildProcess fServer;
    ChildProcess fManager;
};

} // namespace

TEST(PipeWireBridge, MixerPortsAreInTheGraphAndAJackClientPlaysThroughThem)
{
    VELVANE_REQUIRE(missing_tools({"dbus-daemon", "pipewire", "wireplumber", "pw-link", "pw-jack",
                                   "jack_midiseq", "jack_midi_dump", "Xvfb", "aconnect"}));
    std::string reason;
    ASSERT_TRUE(XServer::Shared().Start(&reason)) << reason;
    PipeWireSession session;
    ASSERT_TRUE(session.Start(&reason)) << reason;
    Velvane mixer(XServer::Shared().Display(), "alsa");
    ASSERT_TRUE(mixer.Launch());

    // The bridge names a sequencer port after its client and port.
    std::string words = session.Words();
    std::string output, input;
    EXPECT_TRUE(Eventually([&] {
        output = GraphPort(words, "-o", "Velvane OUT");
        input = GraphPort(words, "-i", "Velvane IN");
        return !output.empty() && !input.empty();
    })) << "the mixer's ports are not in PipeWire's graph:\n"
        << ChildProcess::Shell("env " + words + " pw-link -o -i") << session.Log() << mixer.Log();
    ASSERT_TRUE(session.ManagerRunning()) << session.Log();
    ASSERT_FALSE(output.empty());
    ASSERT_FALSE(input.empty());

    // A JACK program plays a note every quarter of a second into the mixer; another listens.
    std::string pwJack = ChildProcess::Find("pw-jack");
    ChildProcess player;
    ChildProcess listener;
    std::string dump = session.Dir() + "/dump.log";
    ASSERT_TRUE(player.Start(
        {pwJack, ChildProcess::Find("jack_midiseq"), "e2e-seq", "12000", "0", "60", "3000"},
        session.Environment()));
    ASSERT_TRUE(listener.Start({pwJack, ChildProcess::Find("jack_midi_dump")},
                               session.Environment(), dump));
    std::string playerPort, listenerPort;
    ASSERT_TRUE(Eventually([&] {
        playerPort = GraphPort(words, "-o", "e2e-seq:out");
        listenerPort = GraphPort(words, "-i", ":input");
        return !playerPort.empty() && !listenerPort.empty();
    })) << ChildProcess::Shell("env " + words + " pw-link -o -i");
    ChildProcess::Shell("env " + words + " pw-link '" + playerPort + "' '" + input + "'");
    ChildProcess::Shell("env " + words + " pw-link '" + output + "' '" + listenerPort + "'");
    EXPECT_TRUE(Eventually([&] {
        std::string links = ChildProcess::Shell("env " + words + " pw-link -l");
        return links.find(input) != std::string::npos && links.find(output) != std::string::npos;
    })) << ChildProcess::Shell("env " + words + " pw-link -l");

    // The note comes back through the mixer: Note On, middle C, channel 1.
    EXPECT_TRUE(Eventually([&] {
        std::string heard = ReadFile(dump);
        return heard.find("90 3c") != std::string::npos ||
               heard.find("0x90 0x3c") != std::string::npos;
    })) << "the JACK client heard nothing back:\n"
        << ReadFile(dump) << ChildProcess::Shell("aconnect -l") << mixer.Log();
    // And only through the mixer: the listener has no other link.
    std::istringstream links(ChildProcess::Shell("env " + words + " pw-link -l"));
    std::vector<std::string> sources;
    std::string line, port;
    while (std::getline(links, line)) {
        if (line.rfind("  |<- ", 0) == 0 && port == listenerPort)
            sources.push_back(line.substr(6));
        else if (line.rfind("  |", 0) != 0)
            port = line;
    }
    EXPECT_EQ(sources, std::vector<std::string>{output});
    player.Stop();
    listener.Stop();
}
