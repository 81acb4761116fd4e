#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Tools.h"
#include "XServer.h"

extern char** environ;

namespace {

// Starts a program; its stdout goes to *output when given.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
            int* output)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (char** variable = environ; *variable != nullptr; variable++)
        environment.push_back(*variable);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (output != nullptr && pipe(pipeFds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        close(pipeFds[1]);
        *output = pipeFds[0];
    }
    return pid;
}

void Stop(pid_t* pid)
{
    if (*pid <= 0)
        return;
    kill(*pid, SIGTERM);
    for (int i = 0; i < 50; i++) {
        if (waitpid(*pid, nullptr, WNOHANG) == *pid) {
            *pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
}

class XvfbWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VELVANE_REQUIRE(missing_tools({"Xvfb", "xdotool"}));
        std::string reason;
        ASSERT_TRUE(fX.Start(&reason)) << reason;
        fDisplay = fX.Display();
    }

    void TearDown() override
    {
        if (fOutput >= 0)
            close(fOutput);
        Stop(&fProgram);
        fX.Stop();
    }

    // The next line of the program's output, or "" after the timeout.
    std::string ReadLine(int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t end = fPending.find('\n');
            if (end != std::string::npos) {
                std::string line = fPending.substr(0, end);
                fPending.erase(0, end + 1);
                return line;
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count());
            struct pollfd fd = {fOutput, POLLIN, 0};
            if (left <= 0 || poll(&fd, 1, left) <= 0)
                return "";
            char buffer[256];
            ssize_t count = read(fOutput, buffer, sizeof(buffer));
            if (count <= 0)
                return "";
            fPending.append(buffer, size_t(count));
        }
    }

    std::string XDoTool(const std::string& arguments) { return fX.XDoTool(arguments); }

    XServer fX; // its own: Xvfb on a display it finds free
    std::string fDisplay;
    pid_t fProgram = -1;
    int fOutput = -1;
    std::string fPending;
};

} // namespace

TEST_F(XvfbWindowTest, RealWindowMapsAndTakesClicksMenusAndKeys)
{
    fProgram =
        Spawn({E2E_WINDOW_PROGRAM, "30"},
              {"DISPLAY=" + fDisplay, "VELVANE_DISPLAY=sdl", "SDL_VIDEODRIVER=x11"}, &fOutput);
    ASSERT_GT(fProgram, 0);
    int barX = 0;
    int barY = 0;
    ASSERT_EQ(sscanf(ReadLine(10000).c_str(), "BAR %d %d", &barX, &barY), 2);
    int itemX = 0;
    int itemY = 0;
    ASSERT_EQ(sscanf(ReadLine(2000).c_str(), "ITEM %d %d", &itemX, &itemY), 2);
    ASSERT_EQ(ReadLine(10000), "READY");

    std::string window = XDoTool("search --sync --onlyvisible --name 'Velvane e2e'");
    ASSERT_FALSE(window.empty()) << "the window never mapped";
    window.erase(window.find('\n'));
    std::string geometry = XDoTool("getwindowgeometry " + window);
    EXPECT_NE(geometry.find("200x100"), std::string::npos) << geometry;

    // Clicks are retried: the first may arrive before the window has the pointer's focus.
    std::string line;
    for (int attempt = 0; attempt < 5 && line.rfind("MOUSE_DOWN", 0) != 0; attempt++) {
        XDoTool("mousemove --window " + window + " 30 40 click 1");
        line = ReadLine(2000);
    }
    EXPECT_EQ(line, "MOUSE_DOWN 30 40");

    // The menu opens as a window of its own; choosing its item reaches the window.
    XDoTool("mousemove --window " + window + " " + std::to_string(barX) + " " +
            std::to_string(barY) + " click 1");
    EXPECT_EQ(ReadLine(3000), "MENUS_BEGINNING");
    XDoTool("mousemove --window " + window + " " + std::to_string(itemX) + " " +
            std::to_string(itemY) + " click 1");
    EXPECT_EQ(ReadLine(3000), "CHOSEN");

    XDoTool("windowfocus --sync " + window + " key x");
    std::string key = ReadLine(3000);
    while (key.rfind("MOUSE_DOWN", 0) == 0)
        key = ReadLine(3000);
    EXPECT_EQ(key, "KEY x");
}
