#include "Weston.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

Weston::~Weston()
{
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
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *reason = "weston did not start: " + Log();
    fServer.Kill();
    return false;
}
