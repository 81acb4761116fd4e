#include "WindowCore.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <Message.h>
#include <MessageGeometry.h>
#include <OS.h>
#include <Window.h>

namespace BPrivate {

namespace {

std::mutex sWindowsLock;
std::vector<WindowCore*> sWindows;

} // namespace

void RegisterWindowCore(WindowCore* core)
{
    std::lock_guard<std::mutex> lock(sWindowsLock);
    sWindows.push_back(core);
}

void UnregisterWindowCore(WindowCore* core)
{
    std::lock_guard<std::mutex> lock(sWindowsLock);
    sWindows.erase(std::remove(sWindows.begin(), sWindows.end(), core), sWindows.end());
}

// sWindows is kept in the order of use: registration, then each activation, appends.
void NoteWindowActivated(WindowCore* core)
{
    std::lock_guard<std::mutex> lock(sWindowsLock);
    auto found = std::find(sWindows.begin(), sWindows.end(), core);
    if (found != sWindows.end())
        std::rotate(found, found + 1, sWindows.end());
}

void ActivateRecentWindow()
{
    BMessenger recent;
    {
        std::lock_guard<std::mutex> lock(sWindowsLock);
        for (auto core = sWindows.rbegin(); core != sWindows.rend(); ++core) {
            BRect frame;
            if ((*core)->ScreenFrame(&frame)) {
                recent = BMessenger((*core)->Window());
                break;
            }
        }
    }
    // Posted, not sent: the window may be busy, and the application's thread must not wait.
    if (recent.IsValid())
        recent.SendMessage(kMsgActivateWindow, static_cast<BHandler*>(nullptr));
}

BMessenger WindowAt(BPoint screen, const WindowCore* except)
{
    std::lock_guard<std::mutex> lock(sWindowsLock);
    for (auto core = sWindows.rbegin(); core != sWindows.rend(); ++core) {
        BRect frame;
        if (*core != except && (*core)->ScreenFrame(&frame) && frame.Contains(screen))
            return BMessenger((*core)->Window());
    }
    return BMessenger();
}

BMessage WindowCore::_MouseMessage(uint32 what, const DisplayEvent& event, BPoint where)
{
    BMessage message(what);
    message.AddInt64("when", system_time());
    AddPoint(&message, "where", where);
    AddPoint(&message, "screen_where", where + Origin());
    message.AddInt32("buttons", int32(event.buttons));
    message.AddInt32("modifiers", int32(event.modifiers));
    return message;
}

void WindowCore::Post(const DisplayEvent& event, BPoint where)
{
    BMessage message;
    switch (event.type) {
    case DisplayEvent::kMouseDown:
    case DisplayEvent::kMouseUp:
    case DisplayEvent::kMouseMoved: {
        static const uint32 kCodes[] = {B_MOUSE_DOWN, B_MOUSE_UP, B_MOUSE_MOVED};
        message = _MouseMessage(kCodes[event.type], event, where);
        if (event.type == DisplayEvent::kMouseDown)
            message.AddInt32("clicks", event.clicks);
        std::lock_guard<std::mutex> lock(fLock);
        fMouse = where;
        fButtons = event.buttons;
        break;
    }
    case DisplayEvent::kPointerLeft:
        message = _MouseMessage(B_MOUSE_MOVED, event, where);
        message.AddBool("be:left", true);
        break;
    case DisplayEvent::kMouseWheel:
        message = _MouseMessage(B_MOUSE_WHEEL_CHANGED, event, where);
        message.AddFloat("be:wheel_delta_x", event.deltaX);
        message.AddFloat("be:wheel_delta_y", event.deltaY);
        break;
    case DisplayEvent::kKeyDown:
    case DisplayEvent::kKeyUp: {
        message.what = event.type == DisplayEvent::kKeyDown ? B_KEY_DOWN : B_KEY_UP;
        message.AddInt64("when", system_time());
        message.AddInt32("modifiers", int32(event.modifiers));
        message.AddInt32("key", event.rawKey);
        message.AddInt32("be:key", event.key);
        message.AddInt32("raw_char", tolower(event.key));
        message.AddString("bytes", event.bytes.c_str());
        message.AddInt8("byte", event.bytes.empty() ? 0 : int8(event.bytes[0]));
        break;
    }
    case DisplayEvent::kModifiersChanged:
        message.what = B_MODIFIERS_CHANGED;
        message.AddInt32("modifiers", int32(event.modifiers));
        break;
    case DisplayEvent::kCloseRequested:
        message.what = B_QUIT_REQUESTED;
        break;
    case DisplayEvent::kActivated:
        NoteWindowActivated(this);
        [[fallthrough]];
    case DisplayEvent::kDeactivated:
        message.what = B_WINDOW_ACTIVATED;
        message.AddBool("active", event.type == DisplayEvent::kActivated);
        break;
    case DisplayEvent::kMoved:
        SetOrigin(BPoint(event.screenX, event.screenY));
        message.what = B_WINDOW_MOVED;
        AddPoint(&message, "where", BPoint(event.screenX, event.screenY));
        break;
    case DisplayEvent::kResized:
        message.what = B_WINDOW_RESIZED;
        message.AddInt32("width", event.width - 1);
        message.AddInt32("height", event.height - 1);
        break;
    case DisplayEvent::kFileDropped:
        message.what = kMsgWindowFileDrop;
        message.AddString("path", event.path.c_str());
        AddPoint(&message, "where", where);
        break;
    }
    fWindow->PostMessage(&message);
}

} // namespace BPrivate
