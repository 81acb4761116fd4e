#include "XServer.h"

#include <poll.h>
#include <regex.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "Servers.h"

#include <X11/Xlib.h>

namespace {

// The display number Xvfb writes to its -displayfd, or "" when none comes in time.
std::string read_display(int fd, int timeoutMs)
{
    std::string number;
    pollfd poller{fd, POLLIN, 0};
    // The number may arrive in pieces, so reading goes on until a newline is there: "9" and then
    // "9\n" give "99". The timeout applies to each wait for more bytes, not to the whole call.
    while (number.find('\n') == std::string::npos && poll(&poller, 1, timeoutMs) > 0) {
        char buffer[16];
        ssize_t got = read(fd, buffer, sizeof(buffer));
        // Zero means that no write end is open any more, as when Xvfb exits early.
        if (got <= 0)
            break;
        number.append(buffer, size_t(got));
    }
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    return number;
}

int ignore_error(::Display*, XErrorEvent*)
{
    return 0;
}

// The name a window manager shows: _NET_WM_NAME, else WM_NAME, else none.
std::string window_name(::Display* display, Window window, Atom netName, Atom utf8)
{
    std::string name;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items,
                           &left, &data) == Success &&
        data != nullptr && type == utf8 && items > 0)
        name.assign(reinterpret_cast<char*>(data), items);
    if (data != nullptr)
        XFree(data);
    if (!name.empty())
        return name;
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) != 0 && plain != nullptr) {
        name = plain;
        XFree(plain);
    }
    return name;
}

} // namespace

XServer& XServer::Shared()
{
    static XServer sServer;
    static const bool sStopsAtEnd = (Servers::StopAtEnd([] { sServer.Stop(); }), true);
    (void)sStopsAtEnd;
    return sServer;
}

bool XServer::Start(std::string* reason)
{
    if (fStarted)
        return true;
    std::string xvfb = ChildProcess::Find("Xvfb");
    if (xvfb.empty()) {
        *reason = "Xvfb is not installed";
        return false;
    }
    // Xvfb picks a free display itself and writes its number once it accepts connections.
    // A number chosen here could be taken by another test program at the same moment, and
    // a socket file that exists may be that program's server, not ours.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        *reason = "no pipe for Xvfb's display number";
        return false;
    }
    // -noreset: an X server resets when its last client goes, and drops the connections
    // that arrive meanwhile, so a program started just after another quit could not reach it.
    bool started = fServer.Start({xvfb, "-displayfd", std::to_string(pipeFds[1]), "-nolisten",
                                  "tcp", "-noreset", "-screen", "0", "1024x768x24"});
    close(pipeFds[1]);
    std::string number = started ? read_display(pipeFds[0], 60000) : "";
    close(pipeFds[0]);
    if (number.empty()) {
        fServer.Kill();
        *reason = started ? "Xvfb did not start" : fServer.Error();
        return false;
    }
    fDisplay = ":" + number;
    fStarted = true;
    return true;
}

std::string XServer::XDoTool(const std::string& arguments) const
{
    return ChildProcess::Shell("DISPLAY=" + fDisplay + " exec xdotool " + arguments);
}

// As `xdotool search --onlyvisible --name` answers, asked in this process: a program per
// question costs a large part of a case's time under emulation, where the ALSA suites run.
// Each level of the tree is matched before the levels below it, in stacking order, bottom
// first; names match case-insensitively.
std::vector<std::string> XServer::Windows(const std::string& name) const
{
    std::vector<std::string> windows;
    regex_t pattern;
    if (regcomp(&pattern, name.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0)
        return windows;
    ::Display* display = XOpenDisplay(fDisplay.c_str());
    if (display == nullptr) {
        regfree(&pattern);
        return windows;
    }
    // A window may go while it is asked about: an X error, which would end the test program.
    XErrorHandler previous = XSetErrorHandler(ignore_error);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::vector<Window> level = {DefaultRootWindow(display)};
    while (!level.empty()) {
        std::vector<Window> below;
        for (Window parent : level) {
            Window root = 0;
            Window parentOfParent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count))
                continue;
            for (unsigned int i = 0; i < count; i++) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable &&
                    regexec(&pattern, window_name(display, children[i], netName, utf8).c_str(), 0,
                            nullptr, 0) == 0)
                    windows.push_back(std::to_string(children[i]));
            }
            below.insert(below.end(), children, children + count);
            if (children != nullptr)
                XFree(children);
        }
        level.swap(below);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    regfree(&pattern);
    return windows;
}

// On a timeout the last set seen is returned, whatever its size, so callers must check the size.
// With a count of 0 and no match, the first look already equals the empty `previous` and the call
// returns at once.
std::vector<std::string> XServer::WaitForWindows(const std::string& name, size_t count,
                                                 int timeoutMs) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A program may map a window and replace it at once: the answer is the same set of
    // windows seen twice in a row, a moment apart.
    std::vector<std::string> previous;
    std::vector<std::string> windows = Windows(name);
    while (!(windows.size() == count && windows == previous) &&
           std::chrono::steady_clock::now() < deadline) {
        // The right count gets a longer pause, to give a replacement time to show. With count 1,
        // the looks {A}, {B}, {B} end at the third, because the second has the right size but
        // differs from the first.
        std::this_thread::sleep_for(std::chrono::milliseconds(windows.size() == count ? 200 : 50));
        previous = windows;
        windows = Windows(name);
    }
    return windows;
}

// As `xdotool getwindowgeometry` answers: a top-level window's place as its attributes
// give it, a child's translated to the root.
XServer::Geometry XServer::GeometryOf(const std::string& window) const
{
    Geometry geometry;
    ::Display* display = XOpenDisplay(fDisplay.c_str());
    if (display == nullptr)
        return geometry;
    XErrorHandler previous = XSetErrorHandler(ignore_error);
    Window id = Window(std::stoul(window));
    XWindowAttributes attributes;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XGetWindowAttributes(display, id, &attributes) != 0 &&
        XQueryTree(display, id, &root, &parent, &children, &count)) {
        if (children != nullptr)
            XFree(children);
        geometry.x = attributes.x;
        geometry.y = attributes.y;
        Window child = 0;
        if (parent != attributes.root)
            XTranslateCoordinates(display, id, attributes.root, 0, 0, &geometry.x, &geometry.y,
                                  &child);
        geometry.width = attributes.width;
        geometry.height = attributes.height;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return geometry;
}

std::string XServer::Root() const
{
    ::Display* display = XOpenDisplay(fDisplay.c_str());
    if (display == nullptr)
        return "";
    std::string root = std::to_string(DefaultRootWindow(display));
    XCloseDisplay(display);
    return root;
}

bool XServer::StackedAbove(const std::string& upper, const std::string& lower) const
{
    ::Display* display = XOpenDisplay(fDisplay.c_str());
    if (display == nullptr)
        return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The children come bottom first.
    int upperAt = -1;
    int lowerAt = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; i++) {
            if (std::to_string(children[i]) == upper)
                upperAt = int(i);
            if (std::to_string(children[i]) == lower)
                lowerAt = int(i);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    // An id that is not a direct child of the root leaves its index at -1 and gives false. For
    // children 10, 20, 30, "30" is above "10" because 2 > 0.
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

bool XServer::WaitForFocus(const std::string& window, int timeoutMs) const
{
    ::Display* display = XOpenDisplay(fDisplay.c_str());
    if (display == nullptr)
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool focused = false;
    for (;;) {
        Window focus = 0;
        int revert = 0;
        // The focus is read before the clock is checked, so even a timeout of 0 gets one look.
        XGetInputFocus(display, &focus, &revert);
        focused = std::to_string(focus) == window;
        if (focused || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(display);
    return focused;
}

bool XServer::SendClick(const std::string& window, int x, int y) const
{
    ::Display* display = XOpenDisplay(fDisplay.c_str());
    if (display == nullptr)
        return false;
    Window target = static_cast<Window>(std::stoul(window));
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    // The events carry both window and root coordinates, and the server works out the second pair
    // from the first.
    XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &rootX, &rootY,
                          &child);
    bool sent = true;
    struct Step
    {
        int type;
        long mask;
    };
    for (Step step : {Step{MotionNotify, PointerMotionMask}, Step{ButtonPress, ButtonPressMask},
                      Step{ButtonRelease, ButtonReleaseMask}}) {
        XEvent event = {};
        // XMotionEvent and XButtonEvent lay these fields out alike.
        XButtonEvent& pointer = event.xbutton;
        pointer.type = step.type;
        pointer.display = display;
        pointer.window = target;
        pointer.root = DefaultRootWindow(display);
        pointer.time = CurrentTime;
        pointer.x = x;
        pointer.y = y;
        pointer.x_root = rootX;
        pointer.y_root = rootY;
        pointer.same_screen = True;
        if (step.type != MotionNotify) {
            pointer.button = Button1;
            // The state field tells which buttons were down just before the event: none at the
            // press, the first button at the release.
            pointer.state = step.type == ButtonRelease ? Button1Mask : 0;
        }
        // The call stands left of && so that later steps are still sent after a failure, while
        // `sent` remembers that failure. A nonzero result means that the request was made, not
        // that a program handled the event.
        sent = XSendEvent(display, target, True, step.mask, &event) != 0 && sent;
        // XSync makes the server process the event before the pause starts, so the pause is time
        // for the program.
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    XCloseDisplay(display);
    return sent;
}

bool XServer::Close(const std::string& window) const
{
    ::Display* display = XOpenDisplay(fDisplay.c_str());
    if (display == nullptr)
        return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::stoul(window));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window. True
    // therefore means that the request went out; the program may still keep its window open.
    Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}
