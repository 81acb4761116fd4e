#pragma once

#include <string>

#include <X11/Xlib.h>

// The dragging side of the X drag-and-drop protocol (XDND, version 5), as a file manager
// plays it: it offers one file as a text/uri-list, moves over a window, lets go and hands
// the file's URI over through the XdndSelection when the window asks for it.
class XdndSource
{
public:
    // What the target window did during one drop.
    struct Outcome
    {
        int awareVersion = 0;        // the XdndAware version; 0 when the window takes no drops
        bool statusSeen = false;     // it answered the position with XdndStatus
        bool accepted = false;       // ... and said it would take the drop
        bool dataSent = false;       // it asked for the text/uri-list and got it
        bool finished = false;       // it sent XdndFinished
        bool finishAccepted = false; // ... saying that it took the data
        std::string error;           // why the drop stopped, when it did
    };

    explicit XdndSource(const std::string& display) : fDisplayName(display) {}
    ~XdndSource();
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    // Drags the file `path` onto the top-level window `target` and drops it at (x, y) in the
    // window's coordinates. Each answer of the window is waited for at most `timeoutMs`.
    Outcome Drop(Window target, int x, int y, const std::string& path, int timeoutMs);

private:
    bool _Open(std::string* error);
    Atom _Atom(const char* name);
    // The window that receives the messages for `target` (its XdndProxy, if any) and the
    // protocol version it speaks; 0 when it speaks none.
    int _AwareVersion(Window target, Window* receiver);
    void _Send(Window receiver, Window target, const char* type, long l1, long l2, long l3,
               long l4);
    // Handles events until `done` holds or the deadline passes; false on the deadline.
    template <typename Done> bool _Run(Outcome* outcome, int timeoutMs, Done done);
    void _Handle(const XEvent& event, Outcome* outcome);
    void _ServeSelection(const XSelectionRequestEvent& request, Outcome* outcome);

    std::string fDisplayName;
    Display* fDisplay = nullptr;
    Window fSource = 0;
    Window fTarget = 0;
    std::string fUriList;
};
