// The application's socket server on its own, in this process: what other processes'
// connections can and cannot do to it.

#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include "AppConnection.h"
#include "AppServer.h"
#include "AppSocket.h"

namespace {

// Longer than any test may take: a connection that the server gives up on its deadline
// never does so while a test watches it.
constexpr bigtime_t kPatientDeadline = 60000000;
constexpr auto kWatchdog = std::chrono::seconds(20);

// Stands for the application: records the codes that reach it.
class Recorder : public BLooper
{
public:
    Recorder() : BLooper("recorder") {}
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        fCodes.push_back(message->what);
        fArrived.notify_all();
    }
    bool WaitFor(uint32 code)
    {
        std::unique_lock<std::mutex> guard(fLock);
        return fArrived.wait_for(guard, kWatchdog, [&] {
            return std::find(fCodes.begin(), fCodes.end(), code) != fCodes.end();
        });
    }
    std::vector<uint32> Codes()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fCodes;
    }

private:
    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<uint32> fCodes;
};

class AppServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/appserver-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRuntime = pattern;
        setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1);
        fSignature = "application/x-vnd.kit-server-test-" + std::to_string(getpid());
        fRecorder = new Recorder;
        fRecorder->Run();
    }
    void TearDown() override
    {
        for (int fd : fPeers)
            close(fd);
        delete fServer;
        if (fRecorder->Lock())
            fRecorder->Quit();
        std::error_code ignored;
        std::filesystem::remove_all(fRuntime, ignored);
    }

    void StartServer(bigtime_t frameTimeout)
    {
        fServer = new BPrivate::AppServer(BMessenger(fRecorder), frameTimeout);
        ASSERT_EQ(fServer->Claim(fSignature.c_str()), B_OK);
        ASSERT_EQ(fServer->Start(), B_OK);
    }

    // A connection that says nothing (or only `bytes`) and stays open.
    int Connect(const std::string& bytes = "")
    {
        int fd = -1;
        EXPECT_EQ(BPrivate::app_connect(fSignature.c_str(), &fd, nullptr), B_OK);
        if (fd >= 0 && !bytes.empty()) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        fPeers.push_back(fd);
        return fd;
    }

    // What a sender does: connect, write one frame, hang up.
    status_t Send(uint32 code)
    {
        int fd = -1;
        status_t status = BPrivate::app_connect(fSignature.c_str(), &fd, nullptr);
        if (status != B_OK)
            return status;
        BMessage message(code);
        status = BPrivate::write_frame(fd, 0, BMessenger::kPreferredHandler, 0, message, 1000000);
        close(fd);
        return status;
    }

    // True while the server keeps the connection open: nothing to read, no hang-up.
    static bool StillOpen(int fd)
    {
        pollfd entry = {fd, POLLIN, 0};
        return poll(&entry, 1, 0) == 0;
    }

    std::string fRuntime;
    std::string fSignature;
    Recorder* fRecorder = nullptr;
    BPrivate::AppServer* fServer = nullptr;
    std::vector<int> fPeers;
};

} // namespace

TEST_F(AppServerTest, SilentAndSlowPeersDelayNobody)
{
    StartServer(kPatientDeadline);
    // Ten that say nothing, one that stops inside a frame's header.
    std::vector<int> idle;
    for (int i = 0; i < 10; i++)
        idle.push_back(Connect());
    idle.push_back(Connect("GSMK\x10\0"));
    // Served one at a time, each would hold up the message for its whole deadline.
    ASSERT_EQ(Send('New '), B_OK);
    EXPECT_TRUE(fRecorder->WaitFor('New '));
    for (int fd : idle)
        EXPECT_TRUE(StillOpen(fd)) << fd;
}

TEST_F(AppServerTest, MoreSilentPeersThanTheBacklogDelayNobody)
{
    StartServer(kPatientDeadline);
    // More than a listen queue of 16 and more than the server keeps at once: the oldest
    // are given up (one line each), the newcomers are still read.
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < BPrivate::AppServer::kMaxConnections + 36; i++)
        Connect();
    ASSERT_EQ(Send('New '), B_OK);
    bool arrived = fRecorder->WaitFor('New ');
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(arrived);
    EXPECT_NE(errors.find("too many at once"), std::string::npos) << errors;
}

TEST_F(AppServerTest, SilentPeerIsDroppedAtItsDeadlineWithOneLine)
{
    StartServer(100000);
    testing::internal::CaptureStderr();
    int fd = Connect();
    // The server hangs up at the deadline: the peer then reads the end of the stream.
    pollfd entry = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 20000), 1);
    char byte;
    EXPECT_EQ(read(fd, &byte, 1), 0);
    ASSERT_EQ(Send('New '), B_OK); // the line is written before the next message is read
    EXPECT_TRUE(fRecorder->WaitFor('New '));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "BApplication: dropped a bad message from process " +
                          std::to_string(getpid()) + ": " + strerror(B_TIMED_OUT) + "\n");
}

TEST_F(AppServerTest, KitMessagesFromOtherProcessesAreRefusedWithOneLineEach)
{
    StartServer(kPatientDeadline);
    const uint32 refused[] = {B_WINDOW_RESIZED, '_SYN',     '_UPD',         B_PULSE,
                              B_MOUSE_DOWN,     B_KEY_DOWN, B_READY_TO_RUN, B_NO_REPLY};
    // Requests that other programs do make of an application.
    const uint32 accepted[] = {B_ABOUT_REQUESTED, B_REFS_RECEIVED, B_ARGV_RECEIVED, 'New '};
    testing::internal::CaptureStderr();
    for (uint32 code : refused)
        ASSERT_EQ(Send(code), B_OK);
    for (uint32 code : accepted)
        ASSERT_EQ(Send(code), B_OK);
    // Connections are served in the order they arrived: 'New ' comes last.
    bool arrived = fRecorder->WaitFor('New ');
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(arrived);

    std::string expected;
    for (uint32 code : refused) {
        std::string text = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
        expected += "BApplication: refused the kit's own message '" + text + "' from process " +
                    std::to_string(getpid()) + "\n";
    }
    EXPECT_EQ(errors, expected);
    std::vector<uint32> codes = fRecorder->Codes();
    EXPECT_EQ(codes, std::vector<uint32>(std::begin(accepted), std::end(accepted)));
}

// A deadline less than a millisecond away is waited for, not polled for with a timeout of 0
// in a busy loop until it passes.
TEST(AppServerPollTest, TimeoutIsRoundedUpToWholeMilliseconds)
{
    struct Case
    {
        bigtime_t wait;
        int milliseconds;
    };
    const Case cases[] = {{0, 0},        {-5000, 0},    {1, 1},
                          {999, 1},      {1000, 1},     {1001, 2},
                          {250000, 250}, {250001, 251}, {bigtime_t(INT_MAX) * 1000 + 1, INT_MAX}};
    const bigtime_t now = 1000000000;
    for (const Case& c : cases)
        EXPECT_EQ(BPrivate::AppServer::PollTimeout(now, now + c.wait), c.milliseconds) << c.wait;
    EXPECT_EQ(BPrivate::AppServer::PollTimeout(now, B_INFINITE_TIMEOUT), -1);
}

// Several connections finished in one round go, and exactly those: the others stay, in the
// order they came, whichever places the finished ones had.
TEST(AppServerPollTest, FinishedConnectionsLeaveAndTheOthersStayInOrder)
{
    const std::vector<std::vector<size_t>> rounds = {
        {}, {0}, {4}, {0, 1}, {0, 2}, {1, 3}, {0, 1, 2, 3, 4}, {2, 3, 4}};
    for (const std::vector<size_t>& finished : rounds) {
        std::vector<std::unique_ptr<BPrivate::AppConnection>> connections;
        for (pid_t peer = 0; peer < 5; peer++)
            connections.push_back(std::make_unique<BPrivate::AppConnection>(-1, peer, 0));
        BPrivate::AppServer::EraseFinished(connections, finished);
        std::vector<pid_t> left;
        for (const auto& connection : connections)
            left.push_back(connection->Peer());
        std::vector<pid_t> expected;
        for (pid_t peer = 0; peer < 5; peer++) {
            if (std::find(finished.begin(), finished.end(), size_t(peer)) == finished.end())
                expected.push_back(peer);
        }
        EXPECT_EQ(left, expected) << testing::PrintToString(finished);
    }
}
