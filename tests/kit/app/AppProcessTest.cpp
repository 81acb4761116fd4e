#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <AppSocket.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

extern char** environ;

namespace {

constexpr bigtime_t kPatience = 10000000;

// A child process with its standard output and error streams captured.
struct Child
{
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string output;
    std::string errors;

    // Reads until `text` appears on the stream (or the child closes it, or time runs out).
    bool WaitFor(const std::string& text, bool onErrors = false)
    {
        std::string& seen = onErrors ? errors : output;
        int fd = onErrors ? err : out;
        bigtime_t deadline = system_time() + kPatience;
        while (seen.find(text) == std::string::npos) {
            pollfd entry = {fd, POLLIN, 0};
            if (system_time() > deadline || poll(&entry, 1, 100) < 0)
                return false;
            if (entry.revents == 0)
                continue;
            char buffer[512];
            ssize_t got = read(fd, buffer, sizeof(buffer));
            if (got <= 0)
                return seen.find(text) != std::string::npos;
            seen.append(buffer, got);
        }
        return true;
    }

    // The exit status, or -1 when the child did not end in time (it is killed then).
    int Wait()
    {
        bigtime_t deadline = system_time() + kPatience;
        for (;;) {
            int status;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (system_time() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                pid = -1;
                return -1;
            }
            snooze(2000);
        }
    }

    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
        if (err >= 0)
            close(err);
    }
};

std::unique_ptr<Child> spawn(const std::vector<std::string>& arguments)
{
    auto child = std::make_unique<Child>();
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int error = posix_spawn(&child->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    child->out = outPipe[0];
    child->err = errPipe[0];
    if (error != 0)
        child->pid = -1;
    return child;
}

// Every test gets its own runtime folder, so no test touches the user's real sockets.
class AppProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/appkit-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRuntime = pattern;
        setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1);
        static int sCount = 0;
        fSignature = "application/x-vnd.kit-test-" + std::to_string(getpid()) + "-" +
                     std::to_string(sCount++);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(fRuntime, ignored);
    }

    std::unique_ptr<Child> StartApp()
    {
        std::unique_ptr<Child> app = spawn({APP_HELPER, fSignature});
        EXPECT_TRUE(app && app->WaitFor("ready")) << (app ? app->errors : "");
        return app;
    }

    std::string fRuntime;
    std::string fSignature;
};

TEST_F(AppProcessTest, RunsAndTurnsSigtermIntoAFilteredQuitRequest)
{
    std::unique_ptr<Child> app = StartApp();
    EXPECT_NE(app->output.find("info app_test_helper"), std::string::npos);
    kill(app->pid, SIGTERM);
    EXPECT_TRUE(app->WaitFor("filter: quit requested"));
    EXPECT_EQ(app->Wait(), 0);
    EXPECT_TRUE(app->WaitFor("quit"));
}

TEST_F(AppProcessTest, BadSignatureFailsSetUp)
{
    std::unique_ptr<Child> app = spawn({APP_HELPER, "text/plain"});
    EXPECT_EQ(app->Wait(), 1);
    EXPECT_TRUE(app->WaitFor("ERROR: ", true));
    EXPECT_NE(app->errors.find("bad signature"), std::string::npos);
}

TEST_F(AppProcessTest, SecondLaunchHandsOverAndExitsZero)
{
    std::unique_ptr<Child> first = StartApp();
    std::unique_ptr<Child> second = spawn({APP_HELPER, fSignature});
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_FALSE(second->WaitFor("ready"));
    EXPECT_TRUE(second->WaitFor("already runs; this launch was handed over to it", true))
        << second->errors;
    EXPECT_TRUE(first->WaitFor("argv 2"));
    kill(first->pid, SIGINT);
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(AppProcessTest, KitSendDeliversItsMessage)
{
    std::unique_ptr<Child> app = StartApp();
    std::unique_ptr<Child> send = spawn({KIT_SEND, fSignature, "New ", "count=3", "text=hi"});
    EXPECT_EQ(send->Wait(), 0);
    EXPECT_TRUE(app->WaitFor("New  remote=1 count=3 text=hi"));

    std::unique_ptr<Child> nobody = spawn({KIT_SEND, fSignature + "-absent", "New "});
    EXPECT_EQ(nobody->Wait(), 1);
    EXPECT_TRUE(nobody->WaitFor("no application", true));
    std::unique_ptr<Child> badCode = spawn({KIT_SEND, fSignature, "New"});
    EXPECT_NE(badCode->Wait(), 0);
}

TEST_F(AppProcessTest, SynchronousReplyCrossesProcesses)
{
    std::unique_ptr<Child> app = StartApp();
    status_t status;
    BMessenger messenger(fSignature.c_str(), -1, &status);
    ASSERT_EQ(status, B_OK);
    EXPECT_FALSE(messenger.IsTargetLocal());
    EXPECT_EQ(messenger.Team(), app->pid);
    BMessage request('ping');
    request.AddInt32("n", 6);
    BMessage reply;
    ASSERT_EQ(messenger.SendMessage(&request, &reply, kPatience, kPatience), B_OK);
    EXPECT_EQ(reply.what, uint32('pong'));
    EXPECT_EQ(reply.GetInt32("n", 0), 7);
    EXPECT_TRUE(reply.IsSourceRemote());
    // A message nobody answers still comes back, as B_NO_REPLY.
    ASSERT_EQ(messenger.SendMessage(uint32('mute'), &reply), B_OK);
    EXPECT_EQ(reply.what, uint32(B_NO_REPLY));
    ASSERT_EQ(messenger.SendMessage(uint32('huh?'), &reply), B_OK);
    EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));
}

TEST_F(AppProcessTest, ReplyAddressCrossesProcesses)
{
    std::unique_ptr<Child> server = StartApp();
    std::string asker = fSignature + "-asker";
    std::unique_ptr<Child> client = spawn({APP_HELPER, asker, fSignature});
    EXPECT_TRUE(client->WaitFor("asked " + fSignature + " 0"));
    EXPECT_TRUE(client->WaitFor("pong remote 2"));
}

TEST_F(AppProcessTest, StaleSocketOfACrashedInstanceIsReplaced)
{
    std::unique_ptr<Child> crashed = StartApp();
    kill(crashed->pid, SIGKILL);
    crashed->Wait();
    status_t status;
    BMessenger stale(fSignature.c_str(), -1, &status);
    EXPECT_EQ(status, B_BAD_PORT_ID);
    std::unique_ptr<Child> fresh = StartApp();
    kill(fresh->pid, SIGTERM);
    EXPECT_EQ(fresh->Wait(), 0);
}

int connect_raw(const std::string& signature)
{
    BString path;
    if (BPrivate::app_socket_path(signature.c_str(), &path, nullptr) != B_OK)
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.String(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(AppProcessTest, MalformedFramesAreDroppedWithOneLine)
{
    std::unique_ptr<Child> app = StartApp();
    const std::vector<std::string> frames = {
        std::string("garbage that is no frame at all"),
        // A valid header that announces far more than the size limit.
        std::string("GSMK\xff\xff\xff\x7f\0\0\0\0\xfe\xff\xff\xff\0\0\0\0", 20),
        // A well-sized frame whose message is broken.
        std::string("GSMK\x08\0\0\0\0\0\0\0\xfe\xff\xff\xff\0\0\0\0"
                    "1BOFjunk",
                    28),
    };
    for (const std::string& frame : frames) {
        int fd = connect_raw(fSignature);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        close(fd);
        EXPECT_TRUE(app->WaitFor("dropped a bad message", true));
        app->errors.clear();
    }
    std::unique_ptr<Child> send = spawn({KIT_SEND, fSignature, "New "});
    EXPECT_EQ(send->Wait(), 0);
    EXPECT_TRUE(app->WaitFor("New  remote=1"));
}

TEST_F(AppProcessTest, ConnectionsFromOtherUsersAreRefused)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    std::unique_ptr<Child> app = StartApp();
    BString path;
    ASSERT_EQ(BPrivate::app_socket_path(fSignature.c_str(), &path, nullptr), B_OK);
    // Open the way to the socket, so that only the peer check stands in between.
    chmod(fRuntime.c_str(), 0755);
    chmod((fRuntime + "/kit-apps").c_str(), 0755);
    chmod(path.String(), 0777);
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.String(), sizeof(address.sun_path) - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            _exit(4);
        char byte;
        _exit(read(fd, &byte, 1) == 0 ? 0 : 5);
    }
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(app->WaitFor("refused a connection from user 65534", true));
}

TEST(AppSocketTest, NamesStayInsideTheirFolder)
{
    char pattern[] = "/tmp/appkit-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    const char* signatures[] = {"application/../../etc/passwd", "application/x-vnd.a/b",
                                "application/.hidden", "APPLICATION/X-VND.CASE"};
    std::string folder = std::string(pattern) + "/kit-apps/";
    for (const char* signature : signatures) {
        BString path;
        ASSERT_EQ(BPrivate::app_socket_path(signature, &path, nullptr), B_OK);
        std::string text = path.String();
        ASSERT_EQ(text.rfind(folder, 0), 0u) << text;
        std::string name = text.substr(folder.size());
        EXPECT_EQ(name.find('/'), std::string::npos) << text;
        EXPECT_NE(name[0], '.') << text;
    }
    // A folder that others may enter is refused.
    chmod((folder).c_str(), 0755);
    BString path;
    EXPECT_EQ(BPrivate::app_socket_path("application/x-vnd.a", &path, nullptr),
              B_PERMISSION_DENIED);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}

} // namespace
