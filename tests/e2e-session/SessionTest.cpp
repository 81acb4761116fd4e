#include <jack/jack.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ExternalClient.h"
#include "JackServer.h"

// The mixer as a session manager runs it: nsmd starts it, opens, saves and closes the session,
// and opens it again, as its front-ends do; the values and connections come back with it.

namespace {

using Bytes = ExternalClient::Bytes;

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool WaitUntil(const std::function<bool()>& condition, int ms = 15000)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (condition())
            return true;
        Pause(50);
    }
    return condition();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A UDP port that nobody listens on right now.
int FreeUdpPort()
{
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    close(sock);
    return ntohs(address.sin_port);
}

// Whether a program listens on the UDP port: then it cannot be bound again.
bool UdpPortTaken(int port)
{
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    bool taken = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0;
    close(sock);
    return taken;
}

class Servers : public ::testing::Environment
{
public:
    void TearDown() override { JackServer::Default().Stop(); }
};

::testing::Environment* const sServers = ::testing::AddGlobalTestEnvironment(new Servers);

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (NSMD_PROGRAM[0] == '\0')
            GTEST_SKIP() << NSMD_MISSING;
        for (const char* tool : {"jackd"}) {
            if (ChildProcess::Find(tool).empty())
                GTEST_SKIP() << tool << " is not installed";
        }
        std::string reason;
        if (!JackServer::Default().Running() && !JackServer::Default().Start(&reason))
            GTEST_SKIP() << reason;
        ASSERT_TRUE(Client().Open("session-peer"));

        char folder[] = "/tmp/velvane-session-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fRoot = folder;
        for (const char* sub : {"/sessions", "/config", "/runtime"})
            ASSERT_EQ(mkdir((fRoot + sub).c_str(), 0700), 0);

        std::string program = VELVANE_PROGRAM;
        std::string bin = program.substr(0, program.rfind('/'));
        fPort = FreeUdpPort();
        ASSERT_TRUE(fManager.Start(
            {NSMD_PROGRAM, "--session-root", fRoot + "/sessions", "--osc-port",
             std::to_string(fPort)},
            {"PATH=" + bin + ":" + getenv("PATH"), "VELVANE_MIDI=jack", "VELVANE_DISPLAY=headless",
             "XDG_CONFIG_HOME=" + fRoot + "/config", "XDG_RUNTIME_DIR=" + fRoot + "/runtime",
             "JACK_DEFAULT_SERVER=" + JackServer::Default().Name()},
            Log()));
        ASSERT_TRUE(WaitUntil([&] { return UdpPortTaken(fPort); }, 10000)) << ReadFile(Log());
    }

    void TearDown() override
    {
        if (fManager.Pid() > 0) {
            // The manager ends its clients as it quits; a manager killed outright would not.
            Tell("/nsm/server/abort", "", 10000);
            Tell("/nsm/server/quit", "", 10000);
            int status;
            if (!fManager.Wait(10000, &status))
                fManager.Kill();
        }
        if (Client().Client() != nullptr)
            Client().Clear();
        if (!fRoot.empty())
            if (getenv("KEEP_SESSION") == nullptr)
                ChildProcess::Shell("rm -rf '" + fRoot + "'");
    }

    static ExternalClient& Client() { return ExternalClient::Shared(); }
    std::string Log() const { return fRoot + "/nsmd.log"; }

    // One request to the manager, as its front-ends send them; true once it has answered
    // that it carried it out (its /reply), within the patience.
    bool Tell(const std::string& path, const std::string& argument = "", int ms = 30000)
    {
        lo_server server = lo_server_new(nullptr, nullptr);
        std::string answer;
        lo_server_add_method(
            server, nullptr, nullptr,
            [](const char* replyPath, const char* types, lo_arg** argv, int argc, lo_message,
               void* data) {
                std::string* answer = static_cast<std::string*>(data);
                if (argc > 0 && types[0] == 's')
                    *answer = std::string(replyPath) + " " +
                              reinterpret_cast<const char*>(argv[0]); // 4-byte aligned
                return 0;
            },
            &answer);
        lo_address manager = lo_address_new("localhost", std::to_string(fPort).c_str());
        if (argument.empty())
            lo_send_from(manager, server, LO_TT_IMMEDIATE, path.c_str(), "");
        else
            lo_send_from(manager, server, LO_TT_IMMEDIATE, path.c_str(), "s", argument.c_str());
        for (int waited = 0; waited < ms && answer.empty(); waited += 50)
            lo_server_recv_noblock(server, 50);
        lo_address_free(manager);
        lo_server_free(server);
        return answer == "/reply " + path;
    }

    // The full name of the mixer's port with this short name, "" while there is none.
    std::string MixerPort(const char* shortName)
    {
        std::string pattern = std::string("^Velvane\\.n[A-Z]+:") + shortName + "$";
        const char** ports =
            jack_get_ports(Client().Client(), pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, 0);
        std::string name = ports != nullptr && ports[0] != nullptr ? ports[0] : "";
        jack_free(ports);
        return name;
    }

    bool Connected(const std::string& source, const std::string& destination)
    {
        jack_port_t* port = jack_port_by_name(Client().Client(), source.c_str());
        return port != nullptr && jack_port_connected_to(port, destination.c_str());
    }

    std::string ClientFolder()
    {
        std::string in = MixerPort("Velvane IN");
        return fRoot + "/sessions/gig/" + in.substr(0, in.find(':'));
    }

    // Starts the session's mixer and waits for its ports.
    void OpenMixer(const char* what, const std::string& argument)
    {
        ASSERT_TRUE(Tell(what, argument)) << what << " failed\n" << ReadFile(Log());
        ASSERT_TRUE(WaitUntil([&] {
            return !MixerPort("Velvane IN").empty() && !MixerPort("Velvane OUT").empty();
        })) << ReadFile(Log());
    }

    // The manager answers when every client has replied, or when it stops waiting for one
    // (a loaded machine): the file it writes is what says the mixer saved. It goes first, so
    // a file from before cannot pass for it; the session's state came back before the open
    // was answered, so nothing reads it any more.
    void Save(const std::string& file)
    {
        unlink(file.c_str());
        ASSERT_TRUE(Tell("/nsm/server/save")) << ReadFile(Log());
        ASSERT_TRUE(WaitUntil([&] { return !ReadFile(file).empty(); }))
            << file << " was not written\n"
            << ReadFile(Log());
    }

    void Close()
    {
        ASSERT_TRUE(Tell("/nsm/server/close")) << ReadFile(Log());
        ASSERT_TRUE(WaitUntil([&] { return MixerPort("Velvane IN").empty(); }))
            << "the mixer did not end with the session\n"
            << ReadFile(Log());
    }

    ChildProcess fManager;
    std::string fRoot;
    int fPort = 0;
};

TEST_F(SessionTest, ValuesAndConnectionsComeBackWithTheSession)
{
    ASSERT_TRUE(Tell("/nsm/server/new", "gig")) << ReadFile(Log());
    OpenMixer("/nsm/server/add", "velvane");
    std::string in = MixerPort("Velvane IN"), out = MixerPort("Velvane OUT");
    // The session names the client; it is not the program's own name.
    EXPECT_EQ(0u, in.find("Velvane.n")) << in;
    ASSERT_EQ(0, jack_connect(Client().Client(), Client().OutName().c_str(), in.c_str()));
    ASSERT_EQ(0, jack_connect(Client().Client(), out.c_str(), Client().InName().c_str()));
    // The server makes a connection in the graph of the cycles to come: what is sent before
    // the cycles carry it goes to no one.
    ASSERT_TRUE(WaitUntil(
        [&] { return Connected(Client().OutName(), in) && Connected(out, Client().InName()); }));

    Client().Clear();
    Client().Send({0xB0, 7, 42});  // Volume 42 on channel 1
    Client().Send({0xB2, 10, 20}); // Pan 20 on channel 3
    ASSERT_EQ(2u, Client().WaitFor(2).size()) << "the values did not pass";

    std::string mixFile = ClientFolder() + "/window-1.mix";
    Save(mixFile);
    std::string saved = ReadFile(mixFile);
    EXPECT_NE(std::string::npos, saved.find("cc 7 42 ")) << saved;
    EXPECT_NE(std::string::npos, saved.find("cc 10 - - 20 ")) << saved;

    Close();
    OpenMixer("/nsm/server/open", "gig");
    EXPECT_EQ(in, MixerPort("Velvane IN")) << "the client came back under another name";
    EXPECT_TRUE(WaitUntil([&] {
        return Connected(Client().OutName(), in) && Connected(out, Client().InName());
    })) << "the connections did not come back";
    Save(mixFile);
    EXPECT_EQ(saved, ReadFile(mixFile)) << "the values did not come back";
}

TEST_F(SessionTest, ADamagedMixGivesOneLineAndTheRestStillLoads)
{
    ASSERT_TRUE(Tell("/nsm/server/new", "gig")) << ReadFile(Log());
    OpenMixer("/nsm/server/add", "velvane");
    std::string in = MixerPort("Velvane IN");
    ASSERT_EQ(0, jack_connect(Client().Client(), Client().OutName().c_str(), in.c_str()));
    std::string folder = ClientFolder();
    Save(folder + "/window-1.mix");
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(folder + "/connections").empty(); }));
    Close();

    std::ofstream(folder + "/window-1.mix") << "velvane-mix 1\ncc 7 300\n";
    OpenMixer("/nsm/server/open", "gig");
    EXPECT_TRUE(WaitUntil([&] { return Connected(Client().OutName(), in); }))
        << "the connections did not come back";
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(Log()).find("Mix not recalled: ") != std::string::npos;
    })) << ReadFile(Log());
}

} // namespace
