/*
 * Checks that BMidiRoster keeps a process' endpoints while its JACK server goes away and returns.
 * The environment starts a server to settle its name, then ends it, so the roster is first used
 * with no service there. The first test brings the server up; the second ends and restarts it
 * three times, comparing thread and endpoint counts between rounds. Both poll through wait_for(),
 * since the roster learns of a change some time after it happened.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <Message.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiRoster.h>
#include <MidiRosterState.h>
#include <OS.h>

#include "JackServer.h"

// The roster while its JACK server comes and goes: started after the process, killed and
// stopped under it, again and again. The process' endpoints are the same objects throughout
// and are published again each time; nothing piles up.

namespace {

// Filled by the server's Start(); while it holds a text, each test is skipped with that text as
// the reason.
std::string sSkipReason;

void start_watchdog()
{
    // Detached, because nothing joins it: in a normal run the process ends while it still sleeps.
    // _exit() skips destructors, so the server is stopped by hand first.
    std::thread([] {
        snooze(110000000);
        fprintf(stderr, "midi_jack_restart_tests: still running after 110 s\n");
        JackServer::Default().Stop();
        _exit(1);
    }).detach();
}

class RestartEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        start_watchdog();
        setenv("VELVANE_MIDI", "jack", 1);
        // A name of its own, but no server yet: the roster comes first.
        if (JackServer::Default().Start(&sSkipReason))
            JackServer::Default().Kill(SIGTERM);
    }
    void TearDown() override
    {
        BPrivate::MidiRosterState::Default().Shutdown();
        JackServer::Default().Stop();
    }
};

testing::Environment* const sEnvironment =
    testing::AddGlobalTestEnvironment(new RestartEnvironment);

bool wait_for(const std::function<bool()>& condition)
{
    for (bigtime_t deadline = system_time() + 15000000; system_time() < deadline; snooze(20000)) {
        if (condition())
            return true;
    }
    // One more look after the deadline, for a condition that became true during the last sleep.
    return condition();
}

std::string client_name()
{
    return program_invocation_short_name;
}

bool listed(const std::string& port)
{
    std::string ports = JackServer::Default().Run("jack_lsp");
    // The client prefix and the line end make the match exact: "Cycle IN" is not found in a line
    // that reads "Cycle IN 2".
    return ports.find(client_name() + ":" + port + "\n") != std::string::npos;
}

int count_threads()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        // Adds 1 for each name that does not begin with a dot, which leaves out "." and "..".
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

int count_endpoints()
{
    int count = 0;
    int32 id = 0;
    while (BMidiEndpoint* endpoint = BMidiRoster::NextEndpoint(&id)) {
        count++;
        endpoint->Release();
    }
    return count;
}

class MidiJackRestartTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!sSkipReason.empty())
            GTEST_SKIP() << sSkipReason;
    }

    static bool Restart()
    {
        std::string reason;
        // The roster's own threads may be opening clients at this moment, so the server is probed
        // with jack_lsp from another process.
        bool started = JackServer::Default().Restart(&reason, true);
        EXPECT_TRUE(started) << reason;
        // A server that accepts clients is not enough: the roster has to find it by itself before
        // a test can go on.
        return started && wait_for([] { return BMidiRoster::ServiceReachable(); });
    }
};

// Runs first: the server is not there yet.
TEST_F(MidiJackRestartTest, EndpointsRegisteredBeforeTheServerAppearWithIt)
{
    ASSERT_NE(BMidiRoster::MidiRoster(), nullptr);
    BString awaited;
    EXPECT_FALSE(BMidiRoster::ServiceReachable(&awaited));
    EXPECT_STREQ(awaited.String(), "JACK");
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("Early IN");
    EXPECT_EQ(consumer->Register(), B_OK);
    EXPECT_TRUE(consumer->IsRegistered());

    ASSERT_TRUE(Restart());
    EXPECT_TRUE(wait_for([] { return listed("Early IN"); }))
        << JackServer::Default().Run("jack_lsp");
    consumer->Release();
}

TEST_F(MidiJackRestartTest, ServerKilledAndStoppedAgainAndAgain)
{
    // True when this test runs alone, as the environment has ended the server; after the first
    // test it is already up.
    if (!BMidiRoster::ServiceReachable()) {
        ASSERT_TRUE(Restart());
    }
    BMidiLocalProducer* producer = new BMidiLocalProducer("Cycle OUT");
    BMidiLocalConsumer* consumer = new BMidiLocalConsumer("Cycle IN");
    ASSERT_EQ(producer->Register(), B_OK);
    ASSERT_EQ(consumer->Register(), B_OK);
    ASSERT_TRUE(wait_for([] { return listed("Cycle OUT") && listed("Cycle IN"); }));

    // -1 stands for no count yet. The first round sets the figures, and each later round must
    // reach those of the round before.
    int threads = -1;
    int endpoints = -1;
    for (int signal : {SIGKILL, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "stopped");
        JackServer::Default().Kill(signal);
        ASSERT_TRUE(wait_for([] { return !BMidiRoster::ServiceReachable(); }));
        // The server's own ports went with it; the process' endpoints stay.
        EXPECT_TRUE(producer->IsRegistered());
        EXPECT_TRUE(consumer->IsRegistered());
        int32 id = producer->ID();
        BMidiEndpoint* found = BMidiRoster::FindEndpoint(id);
        EXPECT_EQ(found, producer);
        if (found != NULL)
            found->Release();

        ASSERT_TRUE(Restart());
        EXPECT_TRUE(wait_for([] { return listed("Cycle OUT") && listed("Cycle IN"); }))
            << JackServer::Default().Run("jack_lsp");
        // The same count of threads and endpoints after every cycle but the first.
        ASSERT_TRUE(wait_for([&] { return threads < 0 || count_threads() == threads; }))
            << count_threads() << " threads, " << threads << " after the first cycle";
        EXPECT_TRUE(wait_for([&] { return endpoints < 0 || count_endpoints() == endpoints; }));
        threads = count_threads();
        endpoints = count_endpoints();
    }
    producer->Release();
    consumer->Release();
}

} // namespace
