#pragma once

#include <mutex>

#include <Display.h>
#include <DisplayScale.h>
#include <Messenger.h>
#include <Point.h>
#include <Rect.h>

class BMessage;
class BWindow;

namespace BPrivate {

// Messages a window's core posts to its window besides the input codes.
enum : uint32
{
    kMsgWindowFileDrop = '_FDR',
    // Asks the window to come to the front with the focus (a relaunch of the application).
    kMsgActivateWindow = '_ACW',
};

// The window's side of its display surface: turns surface events into the window's input
// messages (on the display's thread) and remembers where the pointer is.
class WindowCore : public DisplaySurfaceListener
{
public:
    explicit WindowCore(BWindow* window) : fWindow(window) {}

    void SurfaceEvent(const DisplayEvent& event) override
    {
        DisplayEvent reduced = DisplayScale::Reduce(event, Display::Default()->Scale());
        Post(reduced, BPoint(reduced.x, reduced.y));
    }

    // where: the event's point in window coordinates.
    void Post(const DisplayEvent& event, BPoint where);

    void SetOrigin(BPoint origin)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fOrigin = origin;
    }
    void SetSize(float width, float height, bool shown)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fWidth = width;
        fHeight = height;
        fShown = shown;
    }
    // The window's frame on the screen, when it is shown.
    bool ScreenFrame(BRect* frame) const
    {
        std::lock_guard<std::mutex> lock(fLock);
        *frame = BRect(fOrigin.x, fOrigin.y, fOrigin.x + fWidth, fOrigin.y + fHeight);
        return fShown;
    }
    BWindow* Window() const { return fWindow; }
    BPoint Origin() const
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fOrigin;
    }
    void GetMouse(BPoint* where, uint32* buttons) const
    {
        std::lock_guard<std::mutex> lock(fLock);
        *where = fMouse;
        *buttons = fButtons;
    }

private:
    BMessage _MouseMessage(uint32 what, const DisplayEvent& event, BPoint where);

    BWindow* fWindow;
    mutable std::mutex fLock;
    BPoint fOrigin;
    float fWidth = 0;
    float fHeight = 0;
    bool fShown = false;
    BPoint fMouse;
    uint32 fButtons = 0;
};

// The process's windows, so that a drag can end on another one of them.
void RegisterWindowCore(WindowCore* core);
void UnregisterWindowCore(WindowCore* core);
// The window that had the focus last (else the one shown last) is the application's most
// recent window: a relaunch brings it forward.
void NoteWindowActivated(WindowCore* core);
void ActivateRecentWindow();
// A messenger to the shown window (other than `except`) whose frame holds the screen point.
BMessenger WindowAt(BPoint screen, const WindowCore* except);

} // namespace BPrivate
