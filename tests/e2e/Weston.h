#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"

// A private Wayland session: Debian's weston on its headless backend, with XWayland, its
// socket in a runtime folder of its own. The X display is the one weston announces.
class Weston
{
public:
    ~Weston();
    // false (with the reason) when weston or XWayland is missing or does not come up.
    bool Start(std::string* reason);
    // An absolute path, which WAYLAND_DISPLAY may name.
    const std::string& Socket() const { return fSocket; }
    const std::string& XDisplay() const { return fXDisplay; }
    std::string Log() const;

private:
    void _PassOverTakenDisplays();
    void _ReleaseDisplays();

    ChildProcess fServer;
    std::vector<std::string> fHeldLocks;
    std::string fRuntimeDir;
    std::string fSocket;
    std::string fXDisplay;
};
