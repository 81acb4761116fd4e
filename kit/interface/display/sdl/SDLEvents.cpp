#include "SDLEvents.h"

#include <SDL.h>

#include <InputDefs.h>

#include "SDLFramebuffer.h"
#include "SDLKeyboard.h"
#include "SDLWindows.h"

namespace BPrivate {

namespace {

uint32 kit_buttons(Uint32 state)
{
    uint32 buttons = 0;
    if (state & SDL_BUTTON_LMASK)
        buttons |= B_PRIMARY_MOUSE_BUTTON;
    if (state & SDL_BUTTON_RMASK)
        buttons |= B_SECONDARY_MOUSE_BUTTON;
    if (state & SDL_BUTTON_MMASK)
        buttons |= B_TERTIARY_MOUSE_BUTTON;
    return buttons;
}

} // namespace

SDLEvents::SDLEvents(Display& display, SDLWindows& windows, SDLFramebuffer& framebuffer)
    : fDisplay(display), fWindows(windows), fFramebuffer(framebuffer)
{
}

void SDLEvents::Listen(int32 surface, DisplaySurfaceListener* listener)
{
    std::lock_guard<std::mutex> lock(fLock);
    fListeners[surface] = listener;
}

void SDLEvents::Forget(int32 surface)
{
    std::lock_guard<std::mutex> lock(fLock);
    fListeners.erase(surface);
}

void SDLEvents::_Deliver(uint32 windowId, DisplayEvent event)
{
    event.surface = fWindows.SurfaceOf(windowId);
    if (event.surface < 0)
        return;
    std::lock_guard<std::mutex> lock(fLock);
    auto listener = fListeners.find(event.surface);
    if (listener != fListeners.end() && listener->second != nullptr)
        listener->second->SurfaceEvent(event);
}

void SDLEvents::Handle(const SDL_Event& event)
{
    DisplayEvent out;
    out.modifiers = SDLKeyboard::Modifiers(SDL_GetModState());
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        _MouseButton(event, out);
        break;
    case SDL_MOUSEMOTION:
        out.type = DisplayEvent::kMouseMoved;
        out.x = event.motion.x;
        out.y = event.motion.y;
        out.buttons = kit_buttons(event.motion.state);
        _Deliver(event.motion.windowID, out);
        break;
    case SDL_MOUSEWHEEL:
        _MouseWheel(event, out);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        _Key(event, out);
        break;
    case SDL_DROPFILE:
        _FileDropped(event, out);
        break;
    case SDL_WINDOWEVENT:
        _Window(event.window);
        break;
    default:
        break;
    }
}

void SDLEvents::_MouseButton(const SDL_Event& event, DisplayEvent out)
{
    out.type =
        event.type == SDL_MOUSEBUTTONDOWN ? DisplayEvent::kMouseDown : DisplayEvent::kMouseUp;
    out.x = event.button.x;
    out.y = event.button.y;
    out.buttons = kit_buttons(SDL_GetMouseState(nullptr, nullptr));
    out.clicks = event.button.clicks;
    // A click reads the modifiers (Option-click, Command-click): keep them current even
    // when the keys went down while another window had the focus.
    fDisplay.SetModifiers(out.modifiers);
    _Deliver(event.button.windowID, out);
}

void SDLEvents::_MouseWheel(const SDL_Event& event, DisplayEvent out)
{
    out.type = DisplayEvent::kMouseWheel;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    out.x = x;
    out.y = y;
    // The kit's wheel goes down for positive values, SDL's up.
    out.deltaX = event.wheel.x;
    out.deltaY = -event.wheel.y;
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        out.deltaY = -out.deltaY;
    _Deliver(event.wheel.windowID, out);
}

void SDLEvents::_Key(const SDL_Event& event, DisplayEvent out)
{
    fDisplay.SetModifiers(SDLKeyboard::Modifiers(event.key.keysym.mod));
    if (!SDLKeyboard::Translate(event.key, &out)) {
        out.type = DisplayEvent::kModifiersChanged;
        out.modifiers = fDisplay.Modifiers();
    }
    _Deliver(event.key.windowID, out);
}

void SDLEvents::_FileDropped(const SDL_Event& event, DisplayEvent out)
{
    out.type = DisplayEvent::kFileDropped;
    out.path = event.drop.file != nullptr ? event.drop.file : "";
    SDL_free(event.drop.file);
    int globalX = 0;
    int globalY = 0;
    int windowX = 0;
    int windowY = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    if (SDL_Window* window = SDL_GetWindowFromID(event.drop.windowID))
        SDL_GetWindowPosition(window, &windowX, &windowY);
    out.x = globalX - windowX;
    out.y = globalY - windowY;
    _Deliver(event.drop.windowID, out);
}

void SDLEvents::_Window(const SDL_WindowEvent& window)
{
    DisplayEvent out;
    out.modifiers = fDisplay.Modifiers();
    int32 surface = fWindows.SurfaceOf(window.windowID);
    switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        out.type = DisplayEvent::kCloseRequested;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.type = DisplayEvent::kActivated;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.type = DisplayEvent::kDeactivated;
        break;
    case SDL_WINDOWEVENT_LEAVE:
        out.type = DisplayEvent::kPointerLeft;
        break;
    case SDL_WINDOWEVENT_MOVED:
        out.type = DisplayEvent::kMoved;
        out.screenX = window.data1;
        out.screenY = window.data2;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (surface >= 0)
            fFramebuffer.Invalidate(surface);
        out.type = DisplayEvent::kResized;
        out.width = window.data1;
        out.height = window.data2;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
        fFramebuffer.Show(surface, fWindows.Find(surface));
        return;
    default:
        return;
    }
    _Deliver(window.windowID, out);
}

} // namespace BPrivate
