#include "PrivateXvfb.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

pid_t sRunning = -1;

void KillRunning()
{
    if (sRunning > 0)
        kill(sRunning, SIGTERM);
}

void OnSignal(int signal)
{
    KillRunning();
    _exit(128 + signal);
}

void InstallCleanup()
{
    static bool sInstalled = false;
    if (sInstalled)
        return;
    sInstalled = true;
    atexit(KillRunning);
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
}

// Reads the display number that Xvfb writes once it accepts connections.
std::string ReadDisplay(int fd, int timeoutMs)
{
    std::string number;
    pollfd poller{fd, POLLIN, 0};
    while (poll(&poller, 1, timeoutMs) > 0) {
        char buffer[16];
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        number.append(buffer, size_t(got));
        if (number.find('\n') != std::string::npos)
            break;
    }
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    return number;
}

} // namespace

PrivateXvfb::~PrivateXvfb()
{
    Stop();
}

bool PrivateXvfb::Start(int width, int height)
{
    InstallCleanup();
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(pipeFds[1]);
    pid_t parent = getpid();
    fPid = fork();
    if (fPid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(pipeFds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               screen.c_str(), "-br", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    if (fPid < 0) {
        close(pipeFds[0]);
        return false;
    }
    sRunning = fPid;
    std::string number = ReadDisplay(pipeFds[0], 10000);
    close(pipeFds[0]);
    if (number.empty()) {
        Stop();
        return false;
    }
    fName = ":" + number;
    return true;
}

void PrivateXvfb::Stop()
{
    if (fPid <= 0)
        return;
    kill(fPid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(fPid, &status, WNOHANG) == 0; i++)
        usleep(10000);
    if (waitpid(fPid, &status, WNOHANG) == 0) {
        kill(fPid, SIGKILL);
        waitpid(fPid, &status, 0);
    }
    if (sRunning == fPid)
        sRunning = -1;
    fPid = -1;
    fName.clear();
}
