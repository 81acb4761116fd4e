#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"

// A private X server (Xvfb) for the whole test program, on a display number no other
// server uses, and the xdotool commands the tests drive it with.
class XServer
{
public:
    static XServer& Shared();
    // Starts Xvfb once; false (with the reason) when it cannot.
    bool Start(std::string* reason);
    // Uses an X server that another program runs (XWayland) instead.
    void Attach(const std::string& display)
    {
        fDisplay = display;
        fStarted = true;
    }
    void Stop() { fServer.Kill(); }
    const std::string& Display() const { return fDisplay; }

    // xdotool's output for these arguments (a shell word list).
    std::string XDoTool(const std::string& arguments) const;
    // The visible windows whose name matches the regular expression.
    std::vector<std::string> Windows(const std::string& name) const;
    // Waits up to `timeoutMs` until exactly `count` visible windows match the name.
    std::vector<std::string> WaitForWindows(const std::string& name, size_t count,
                                            int timeoutMs) const;

    struct Geometry
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    Geometry GeometryOf(const std::string& window) const;
    // Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
    bool Close(const std::string& window) const;
    // The root window's id.
    std::string Root() const;
    // Whether `upper` lies above `lower` in the stacking order of the root's children.
    bool StackedAbove(const std::string& upper, const std::string& lower) const;
    // Waits up to `timeoutMs` until the window has the input focus.
    bool WaitForFocus(const std::string& window, int timeoutMs) const;
    // A click of the first button at window coordinates, sent to the window as events
    // (XSendEvent) rather than through the server's pointer: an XWayland without a seat
    // has no pointer to move.
    bool SendClick(const std::string& window, int x, int y) const;

private:
    ChildProcess fServer;
    std::string fDisplay;
    bool fStarted = false;
};
