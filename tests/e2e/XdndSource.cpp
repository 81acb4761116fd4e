/*
 * Plays the source of an XDND drag against a window and records how that window answers. Drop
 * opens the display on first use, finds out who receives the messages, takes the selection, and
 * then sends enter, position and drop, pausing in _Run after the position and after the drop.
 * While it waits, _Run passes events to _Handle, which notes the answers in the Outcome and lets
 * _ServeSelection hand out the data. The members fTarget and fUriList link the two sides, so they
 * are set before the first message goes out.
 */
#include "XdndSource.h"

#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <X11/Xatom.h>

namespace {

constexpr int kVersion = 5;

// A local path as a file URI, with every byte outside the unreserved set and '/' escaped.
std::string FileUri(const std::string& path)
{
    std::string uri = "file://";
    // The unsigned type matters: a negative char would be widened to a large value and print as
    // more than two hex digits.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += char(c);
        } else {
            char escaped[4];
            snprintf(escaped, sizeof(escaped), "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// A window property of 32-bit items (atoms or window ids); 0 when it is missing.
unsigned long Property32(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // The length of 1 asks for a single 32-bit item. The type and format are checked as well,
    // since the call also succeeds for a missing property or one of another type.
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format,
                           &count, &remaining, &data) == Success &&
        actualType == type && format == 32 && count >= 1)
        value = reinterpret_cast<unsigned long*>(data)[0];
    // Xlib may allocate the buffer even when the type or count does not fit, so it is freed
    // outside the test above.
    if (data != nullptr)
        XFree(data);
    return value;
}

} // namespace

XdndSource::~XdndSource()
{
    if (fDisplay == nullptr)
        return;
    // The window goes first, because destroying it needs the open connection.
    if (fSource != 0)
        XDestroyWindow(fDisplay, fSource);
    XCloseDisplay(fDisplay);
}

bool XdndSource::_Open(std::string* error)
{
    // The connection and the source window are kept for later drops.
    if (fDisplay != nullptr)
        return true;
    fDisplay = XOpenDisplay(fDisplayName.c_str());
    if (fDisplay == nullptr) {
        *error = "cannot open display " + fDisplayName;
        return false;
    }
    // The source window is never shown: it only owns the selection and receives answers.
    fSource = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), -10, -10, 1, 1, 0, 0, 0);
    return true;
}

Atom XdndSource::_Atom(const char* name)
{
    return XInternAtom(fDisplay, name, False);
}

int XdndSource::_AwareVersion(Window target, Window* receiver)
{
    *receiver = target;
    Atom proxyAtom = _Atom("XdndProxy");
    Window proxy = Property32(fDisplay, target, proxyAtom, XA_WINDOW);
    // A proxy counts only when it names itself as its own proxy; a stale one is ignored.
    if (proxy != 0 && Property32(fDisplay, proxy, proxyAtom, XA_WINDOW) == proxy)
        *receiver = proxy;
    // The property has the type ATOM, but its value is the plain version number. It is read from
    // the receiver, so a valid proxy answers for its target.
    return int(Property32(fDisplay, *receiver, _Atom("XdndAware"), XA_ATOM));
}

void XdndSource::_Send(Window receiver, Window target, const char* type, long l1, long l2, long l3,
                       long l4)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    // This field names the target even when the event goes to a proxy, which can then tell which
    // window is meant.
    event.xclient.window = target;
    event.xclient.message_type = _Atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(fSource);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(fDisplay, receiver, False, NoEventMask, &event);
    // Xlib buffers requests, so without the flush the message could stay in this process.
    XFlush(fDisplay);
}

XdndSource::Outcome XdndSource::Drop(Window target, int x, int y, const std::string& path,
                                     int timeoutMs)
{
    Outcome outcome;
    if (!_Open(&outcome.error))
        return outcome;
    Window receiver = 0;
    outcome.awareVersion = _AwareVersion(target, &receiver);
    if (outcome.awareVersion < 3) {
        outcome.error = "the window has no usable XdndAware property";
        return outcome;
    }
    // Both sides speak the lower version: a window that announces 4 gets 4, and one that announces
    // 6 gets 5.
    long version = std::min(outcome.awareVersion, kVersion);
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    Window root = DefaultRootWindow(fDisplay);
    XTranslateCoordinates(fDisplay, target, root, x, y, &rootX, &rootY, &child);
    // The pointer is where the user's hand lets go; a drop reports no place of its own to
    // programs that only ask where the pointer is.
    XWarpPointer(fDisplay, None, root, 0, 0, 0, 0, rootX, rootY);

    fTarget = target;
    fUriList = FileUri(path) + "\r\n";
    Atom uriList = _Atom("text/uri-list");
    XSetSelectionOwner(fDisplay, _Atom("XdndSelection"), fSource, CurrentTime);
    // XSetSelectionOwner reports no failure, so the owner is asked for. This comes before
    // XdndEnter because the window may want the data as soon as it knows of the drag.
    if (XGetSelectionOwner(fDisplay, _Atom("XdndSelection")) != fSource) {
        outcome.error = "cannot own the XdndSelection";
        return outcome;
    }
    // The version sits in the top byte. The lowest bit stays 0, which says that the types are all
    // listed in this message, here just one.
    _Send(receiver, target, "XdndEnter", version << 24, long(uriList), None, None);
    // The root position is packed into one value, x in the upper half and y in the lower: (300,
    // 200) becomes 300 * 65536 + 200 = 19661000.
    _Send(receiver, target, "XdndPosition", 0, (long(rootX) << 16) | (rootY & 0xFFFF), CurrentTime,
          long(_Atom("XdndActionCopy")));
    if (!_Run(&outcome, timeoutMs, [&] { return outcome.statusSeen; })) {
        outcome.error = "no XdndStatus";
        // XdndLeave ends the drag for the window, which has already been told of an enter.
        _Send(receiver, target, "XdndLeave", 0, 0, 0, 0);
        return outcome;
    }
    if (!outcome.accepted) {
        outcome.error = "the window refused the drop";
        _Send(receiver, target, "XdndLeave", 0, 0, 0, 0);
        return outcome;
    }
    _Send(receiver, target, "XdndDrop", 0, CurrentTime, 0, 0);
    // The window asks for the data during this wait, so dataSent tells which half was missing when
    // time runs out.
    if (!_Run(&outcome, timeoutMs, [&] { return outcome.finished; }))
        outcome.error =
            outcome.dataSent ? "no XdndFinished" : "the window never asked for the data";
    return outcome;
}

template <typename Done> bool XdndSource::_Run(Outcome* outcome, int timeoutMs, Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int connection = ConnectionNumber(fDisplay);
    while (!done()) {
        // Events that Xlib has already read no longer show on the socket, so the queue is emptied
        // before select. XPending also flushes pending requests.
        if (XPending(fDisplay) > 0) {
            XEvent event;
            XNextEvent(fDisplay, &event);
            _Handle(event, outcome);
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(connection, &readable);
        // The rest of the time is split for timeval: 1500000 microseconds become 1 second and
        // 500000. An early return from select does no harm, as the loop checks everything again.
        timeval wait = {long(left.count() / 1000000), long(left.count() % 1000000)};
        select(connection + 1, &readable, nullptr, nullptr, &wait);
    }
    return true;
}

void XdndSource::_Handle(const XEvent& event, Outcome* outcome)
{
    if (event.type == SelectionRequest) {
        _ServeSelection(event.xselectionrequest, outcome);
        return;
    }
    // The answers carry the target's id in their first item, so messages about another window are
    // ignored.
    if (event.type != ClientMessage || event.xclient.format != 32 ||
        Window(event.xclient.data.l[0]) != fTarget)
        return;
    if (event.xclient.message_type == _Atom("XdndStatus")) {
        outcome->statusSeen = true;
        // Bit 0 is the yes or no of the answer; the other bits are not looked at.
        outcome->accepted = (event.xclient.data.l[1] & 1) != 0;
    } else if (event.xclient.message_type == _Atom("XdndFinished")) {
        outcome->finished = true;
        outcome->finishAccepted = (event.xclient.data.l[1] & 1) != 0;
    }
}

void XdndSource::_ServeSelection(const XSelectionRequestEvent& request, Outcome* outcome)
{
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None means a refusal. It stays for another selection or type, and the reply is still sent so
    // that the asker need not wait.
    reply.xselection.property = None;
    Atom uriList = _Atom("text/uri-list");
    if (request.selection == _Atom("XdndSelection") && request.target == uriList) {
        // Old clients name no property: the target is then used, as ICCCM asks.
        Atom property = request.property != None ? request.property : request.target;
        // The data has to be in place before the notify event goes out, because the asker reads
        // the property on receiving it.
        XChangeProperty(fDisplay, request.requestor, property, uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(fUriList.data()),
                        int(fUriList.size()));
        reply.xselection.property = property;
        outcome->dataSent = true;
    }
    XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
    XFlush(fDisplay);
}
