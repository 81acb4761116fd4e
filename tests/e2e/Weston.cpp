#include "Weston.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

Weston::~Weston()
{
    _ReleaseDisplays();
    fServer.Stop(2000);
    if (!fRuntimeDir.empty() && getenv("VELVANE_E2E_KEEP") == nullptr)
        ChildProcess::Shell("rm -rf '" + fRuntimeDir + "'");
}

std::string Weston::Log() const
{
    std::ifstream file(fRuntimeDir + "/weston.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool Weston::Start(std::string* reason)
{
    for (const char* program : {"weston", "Xwayland"}) {
        if (ChildProcess::Find(program).empty()) {
            *reason = std::string(program) + " is not installed";
            return false;
        }
    }
    char folder[] = "/tmp/velvane-weston-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        *reason = "no runtime folder";
        return false;
    }
    fRuntimeDir = folder;
    fSocket = fRuntimeDir + "/wayland-e2e";
    _PassOverTakenDisplays();
    if (!fServer.Start({ChildProcess::Find("weston"), "--backend=headless-backend.so", "--xwayland",
                        "--socket=wayland-e2e", "--width=1024", "--height=768", "--idle-time=0"},
                       {"XDG_RUNTIME_DIR=" + fRuntimeDir, "WAYLAND_DISPLAY=", "DISPLAY="},
                       fRuntimeDir + "/weston.log")) {
        *reason = "weston could not be started";
        return false;
    }
    // "xserver listening on display :N" once XWayland's sockets are ready.
    const std::string announce = "xserver listening on display ";
    for (int i = 0; i < 300 && fServer.Running(); i++) {
        std::string log = Log();
        size_t at = log.find(announce);
        struct stat info;
        if (at != std::string::npos && stat(fSocket.c_str(), &info) == 0) {
            std::istringstream rest(log.substr(at + announce.size()));
            rest >> fXDisplay;
            _ReleaseDisplays();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *reason = "weston did not start: " + Log();
    fServer.Kill();
    _ReleaseDisplays();
    return false;
}

// Weston gives XWayland the first display number whose lock file no live process holds, and
// then fails when that number's socket is another server's (or, as root, takes it over).
// As Xvfb's -displayfd does, numbers in use are passed over: a number whose socket exists
// without a lock gets one of this process until weston has made its own.
void Weston::_PassOverTakenDisplays()
{
    for (int number = 0; number < 64; number++) {
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        struct stat info;
        bool socket = stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &info) == 0;
        bool locked = lstat(lock.c_str(), &info) == 0;
        if (!socket && !locked)
            return; // the number weston takes
        if (locked)
            continue; // weston judges the lock itself
        int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0)
            continue;
        char pid[16];
        snprintf(pid, sizeof(pid), "%10d\n", int(getpid()));
        bool written = write(fd, pid, 11) == 11;
        close(fd);
        fHeldLocks.push_back(lock);
        if (!written)
            return;
    }
}

void Weston::_ReleaseDisplays()
{
    for (const std::string& lock : fHeldLocks)
        unlink(lock.c_str());
    fHeldLocks.clear();
}
