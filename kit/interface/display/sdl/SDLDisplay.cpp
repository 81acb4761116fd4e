#include "SDLDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include <SDL.h>

#include <InputDefs.h>

#include "../DisplayScale.h"
#include "SDLVideoDriver.h"
#include "XConnectionGuard.h"

namespace BPrivate {

namespace {

bool IsSet(const char* variable)
{
    const char* value = getenv(variable);
    return value != nullptr && value[0] != '\0';
}

uint32 KitModifiers(Uint16 mod)
{
    uint32 result = 0;
    if (mod & KMOD_LSHIFT)
        result |= B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
    if (mod & KMOD_RSHIFT)
        result |= B_SHIFT_KEY | B_RIGHT_SHIFT_KEY;
    if (mod & KMOD_LCTRL)
        result |= B_COMMAND_KEY | B_LEFT_COMMAND_KEY;
    if (mod & KMOD_RCTRL)
        result |= B_COMMAND_KEY | B_RIGHT_COMMAND_KEY;
    if (mod & (KMOD_LALT | KMOD_LGUI))
        result |= B_OPTION_KEY | B_LEFT_OPTION_KEY;
    if (mod & (KMOD_RALT | KMOD_RGUI))
        result |= B_OPTION_KEY | B_RIGHT_OPTION_KEY;
    if (mod & KMOD_CAPS)
        result |= B_CAPS_LOCK;
    if (mod & KMOD_NUM)
        result |= B_NUM_LOCK;
    return result;
}

uint32 KitButtons(Uint32 state)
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

// The kit's code of a key that produces no text, or 0.
int32 SpecialKey(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_BACKSPACE:
        return B_BACKSPACE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return B_ENTER;
    case SDLK_TAB:
        return B_TAB;
    case SDLK_ESCAPE:
        return B_ESCAPE;
    case SDLK_LEFT:
        return B_LEFT_ARROW;
    case SDLK_RIGHT:
        return B_RIGHT_ARROW;
    case SDLK_UP:
        return B_UP_ARROW;
    case SDLK_DOWN:
        return B_DOWN_ARROW;
    case SDLK_INSERT:
        return B_INSERT;
    case SDLK_DELETE:
        return B_DELETE;
    case SDLK_HOME:
        return B_HOME;
    case SDLK_END:
        return B_END;
    case SDLK_PAGEUP:
        return B_PAGE_UP;
    case SDLK_PAGEDOWN:
        return B_PAGE_DOWN;
    default:
        return 0;
    }
}

bool KeyEvent(const SDL_KeyboardEvent& key, DisplayEvent* event)
{
    uint32 mods = KitModifiers(key.keysym.mod);
    int32 code = SpecialKey(key.keysym.sym);
    if (code == 0 && key.keysym.sym >= 0x20 && key.keysym.sym < 0x7f) {
        code = key.keysym.sym;
        if ((mods & B_SHIFT_KEY) != 0 && code >= 'a' && code <= 'z')
            code -= 'a' - 'A';
    }
    if (code == 0)
        return false;
    event->type = key.type == SDL_KEYDOWN ? DisplayEvent::kKeyDown : DisplayEvent::kKeyUp;
    event->key = code;
    event->rawKey = key.keysym.scancode;
    event->bytes = std::string(1, char(code));
    event->modifiers = mods;
    return true;
}

} // namespace

bool SDLDisplay::Available()
{
    return IsSet("SDL_VIDEODRIVER") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

Display* SDLDisplay::Create()
{
    SDLDisplay* display = new SDLDisplay();
    if (!display->_Start()) {
        delete display;
        return nullptr;
    }
    return display;
}

SDLDisplay::~SDLDisplay()
{
    if (fThread.joinable()) {
        _Queue([this] { fQuit = true; });
        fThread.join();
    }
}

bool SDLDisplay::_Start()
{
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    fThread = std::thread([this, &started] { _Run(&started); });
    if (result.get())
        return true;
    fThread.join();
    return false;
}

void SDLDisplay::_Run(std::promise<bool>* started)
{
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Frames are drawn by the kit and only copied to the screen: X11's shared memory does that
    // at a fraction of the cost of a GL renderer behind the window surface, which falls back
    // to software rendering on many machines. The environment may still ask for it.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    VideoDriverChoice driver =
        SDLVideoDriver::Choose(SDLVideoDriver::Environment(), SDLVideoDriver::WaylandUsable);
    if (!driver.note.empty())
        fprintf(stderr, "SDL display: %s\n", driver.note.c_str());
    if (!driver.usable) {
        started->set_value(false);
        return;
    }
    if (!driver.driver.empty())
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.driver.c_str(), SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL display: %s\n", SDL_GetError());
        started->set_value(false);
        return;
    }
    const char* current = SDL_GetCurrentVideoDriver();
    if (current != nullptr && strcmp(current, "x11") == 0)
        guard_x_connection();
    fWakeEvent = SDL_RegisterEvents(1);
    // Read before the start is reported, so other threads see them once the display exists.
    if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        fPublishedDpi = DisplayScale::XftDpi(nullptr);
    if (SDL_GetDisplayDPI(0, &fMeasuredDpi, nullptr, nullptr) != 0)
        fMeasuredDpi = 0;
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_TEXTINPUT, SDL_DISABLE);
    started->set_value(true);

    SDL_Event event;
    while (!fQuit && SDL_WaitEvent(&event) == 1) {
        if (event.type == fWakeEvent)
            _RunRequests();
        else
            _HandleEvent(event);
    }
    for (auto& [id, surface] : fSurfaces)
        SDL_DestroyWindow(surface.window);
    fSurfaces.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SDLDisplay::_Queue(std::function<void()> request)
{
    // Without its X server the display thread never comes back, and SDL_PushEvent would
    // call into the dead connection from this thread.
    if (x_connection_lost())
        return;
    {
        std::lock_guard<std::mutex> lock(fLock);
        fRequests.push_back(std::move(request));
    }
    SDL_Event wake = {};
    wake.type = fWakeEvent;
    SDL_PushEvent(&wake);
}

void SDLDisplay::_RunRequests()
{
    for (;;) {
        std::function<void()> request;
        {
            std::lock_guard<std::mutex> lock(fLock);
            if (fRequests.empty())
                return;
            request = std::move(fRequests.front());
            fRequests.pop_front();
        }
        request();
    }
}

int32 SDLDisplay::CreateSurface(const SurfaceParams& params, DisplaySurfaceListener* listener)
{
    int32 id;
    {
        std::lock_guard<std::mutex> lock(fLock);
        id = fNextId++;
        fListeners[id] = listener;
    }
    _Queue([this, id, params] { _Create(id, params); });
    return id;
}

void SDLDisplay::_Create(int32 id, SurfaceParams params)
{
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (params.kind == kPopupSurface) {
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR |
                 SDL_WINDOW_ALWAYS_ON_TOP;
    } else if (params.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    SDL_Window* window = SDL_CreateWindow(params.title.c_str(), params.x, params.y,
                                          max_c(params.width, 1), max_c(params.height, 1), flags);
    if (window == nullptr) {
        fprintf(stderr, "SDL display: %s\n", SDL_GetError());
        return;
    }
    fSurfaces[id].window = window;
    fByWindowId[SDL_GetWindowID(window)] = id;
}

void SDLDisplay::DestroySurface(int32 surface)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fListeners.erase(surface);
        fNewest.erase(surface);
    }
    _Queue([this, surface] {
        auto found = fSurfaces.find(surface);
        if (found == fSurfaces.end())
            return;
        fByWindowId.erase(SDL_GetWindowID(found->second.window));
        SDL_DestroyWindow(found->second.window);
        fSurfaces.erase(found);
    });
}

void SDLDisplay::SetTitle(int32 surface, const char* title)
{
    std::string text = title != nullptr ? title : "";
    _Queue([this, surface, text] {
        auto found = fSurfaces.find(surface);
        if (found != fSurfaces.end())
            SDL_SetWindowTitle(found->second.window, text.c_str());
    });
}

void SDLDisplay::SetVisible(int32 surface, bool visible)
{
    _Queue([this, surface, visible] {
        auto found = fSurfaces.find(surface);
        if (found == fSurfaces.end())
            return;
        if (visible)
            SDL_ShowWindow(found->second.window);
        else
            SDL_HideWindow(found->second.window);
    });
}

void SDLDisplay::MoveSurface(int32 surface, int32 x, int32 y)
{
    _Queue([this, surface, x, y] {
        auto found = fSurfaces.find(surface);
        if (found != fSurfaces.end())
            SDL_SetWindowPosition(found->second.window, x, y);
    });
}

void SDLDisplay::ResizeSurface(int32 surface, int32 width, int32 height)
{
    _Queue([this, surface, width, height] {
        auto found = fSurfaces.find(surface);
        if (found != fSurfaces.end())
            SDL_SetWindowSize(found->second.window, max_c(width, 1), max_c(height, 1));
    });
}

SDLDisplay::Frame SDLDisplay::_Copy(const uint32* pixels, int32 width, int32 height,
                                    int32 bytesPerRow)
{
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(size_t(width) * height);
    for (int32 y = 0; y < height; y++) {
        memcpy(&frame.pixels[size_t(y) * width],
               reinterpret_cast<const uint8*>(pixels) + size_t(y) * bytesPerRow, size_t(width) * 4);
    }
    return frame;
}

void SDLDisplay::_CopyArea(Frame* frame, const uint32* pixels, int32 bytesPerRow, DisplayArea area)
{
    int32 left = std::max<int32>(area.x, 0);
    int32 top = std::max<int32>(area.y, 0);
    int32 right = std::min<int32>(area.x + area.width, frame->width);
    int32 bottom = std::min<int32>(area.y + area.height, frame->height);
    for (int32 y = top; y < bottom && left < right; y++) {
        memcpy(&frame->pixels[size_t(y) * frame->width + left],
               reinterpret_cast<const uint8*>(pixels) + size_t(y) * bytesPerRow + left * 4,
               size_t(right - left) * 4);
    }
}

void SDLDisplay::Present(int32 surface, const uint32* pixels, int32 width, int32 height,
                         int32 bytesPerRow)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    Frame frame = _Copy(pixels, width, height, bytesPerRow);
    bool wasPending;
    {
        // Only the newest frame matters: a frame not yet shown is replaced.
        std::lock_guard<std::mutex> lock(fLock);
        if (fListeners.find(surface) == fListeners.end())
            return;
        Newest& newest = fNewest[surface];
        wasPending = newest.pending;
        newest.frame = std::move(frame);
        newest.pending = true;
        newest.whole = true;
        newest.areas.clear();
    }
    if (!wasPending)
        _Queue([this, surface] { _Show(surface); });
}

void SDLDisplay::PresentAreas(int32 surface, const uint32* pixels, int32 width, int32 height,
                              int32 bytesPerRow, const std::vector<DisplayArea>& changed)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    bool sameSize = false;
    bool wasPending = false;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fListeners.find(surface) == fListeners.end())
            return;
        auto found = fNewest.find(surface);
        sameSize = found != fNewest.end() && found->second.frame.width == width &&
                   found->second.frame.height == height;
        if (sameSize)
            wasPending = _AddAreas(&found->second, pixels, bytesPerRow, changed);
    }
    if (!sameSize)
        Present(surface, pixels, width, height, bytesPerRow);
    else if (!wasPending)
        _Queue([this, surface] { _Show(surface); });
}

// Copies the changed areas into the newest frame and notes them for the display thread;
// true when it had a frame to show already.
bool SDLDisplay::_AddAreas(Newest* newest, const uint32* pixels, int32 bytesPerRow,
                           const std::vector<DisplayArea>& changed)
{
    // Past this many areas waiting, the display thread shows the whole frame.
    constexpr size_t kMaxAreas = 64;
    for (const DisplayArea& area : changed)
        _CopyArea(&newest->frame, pixels, bytesPerRow, area);
    bool wasPending = newest->pending;
    if (!wasPending) {
        newest->whole = false;
        newest->areas.clear();
    }
    newest->pending = true;
    if (newest->areas.size() + changed.size() > kMaxAreas)
        newest->whole = true;
    if (!newest->whole)
        newest->areas.insert(newest->areas.end(), changed.begin(), changed.end());
    return wasPending;
}

// Brings `shown` up to the newest frame; false when nothing new was presented. `areas` are
// what changed, unless `whole`.
bool SDLDisplay::_TakePending(int32 id, Frame* shown, std::vector<DisplayArea>* areas, bool* whole)
{
    std::lock_guard<std::mutex> lock(fLock);
    auto found = fNewest.find(id);
    if (found == fNewest.end() || !found->second.pending)
        return false;
    Newest& newest = found->second;
    newest.pending = false;
    if (newest.whole || shown->width != newest.frame.width ||
        shown->height != newest.frame.height) {
        *shown = newest.frame;
        *whole = true;
    } else {
        for (const DisplayArea& area : newest.areas)
            _CopyArea(shown, newest.frame.pixels.data(), newest.frame.width * 4, area);
        areas->swap(newest.areas);
    }
    newest.areas.clear();
    newest.whole = false;
    return true;
}

void SDLDisplay::_Show(int32 id)
{
    auto found = fSurfaces.find(id);
    Frame unused;
    std::vector<DisplayArea> areas;
    bool whole = false;
    bool taken =
        _TakePending(id, found != fSurfaces.end() ? &found->second.shown : &unused, &areas, &whole);
    if (found == fSurfaces.end() || found->second.shown.pixels.empty())
        return;
    Surface& shown = found->second;
    Frame& frame = shown.shown;
    SDL_Surface* target = SDL_GetWindowSurface(shown.window);
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(frame.pixels.data(), frame.width, frame.height, 32,
                                           frame.width * 4, SDL_PIXELFORMAT_BGRA32);
    if (target == nullptr || source == nullptr) {
        SDL_FreeSurface(source);
        return;
    }
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    // Shown again (exposed), or the window's pixels are new: all of it.
    if (!taken || whole || shown.stale || target->w != frame.width || target->h != frame.height) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(shown.window);
        shown.stale = false;
    } else if (!areas.empty()) {
        std::vector<SDL_Rect> rects;
        for (const DisplayArea& area : areas) {
            SDL_Rect rect{area.x, area.y, area.width, area.height};
            SDL_Rect to = rect;
            SDL_BlitSurface(source, &rect, target, &to);
            rects.push_back(rect);
        }
        SDL_UpdateWindowSurfaceRects(shown.window, rects.data(), int(rects.size()));
    }
    SDL_FreeSurface(source);
}

void SDLDisplay::SetIcon(int32 surface, const uint32* pixels, int32 width, int32 height,
                         int32 bytesPerRow)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    auto frame = std::make_shared<Frame>(_Copy(pixels, width, height, bytesPerRow));
    _Queue([this, surface, frame] {
        auto found = fSurfaces.find(surface);
        if (found == fSurfaces.end())
            return;
        SDL_Surface* icon =
            SDL_CreateRGBSurfaceWithFormatFrom(frame->pixels.data(), frame->width, frame->height,
                                               32, frame->width * 4, SDL_PIXELFORMAT_BGRA32);
        if (icon == nullptr)
            return;
        SDL_SetWindowIcon(found->second.window, icon);
        SDL_FreeSurface(icon);
    });
}

void SDLDisplay::DesktopDpi(float* published, float* measured) const
{
    *published = fPublishedDpi;
    *measured = fMeasuredDpi;
}

void SDLDisplay::ActivateSurface(int32 surface)
{
    _Queue([this, surface] {
        auto found = fSurfaces.find(surface);
        if (found == fSurfaces.end())
            return;
        SDL_Window* window = found->second.window;
        Uint32 flags = SDL_GetWindowFlags(window);
        if ((flags & SDL_WINDOW_SHOWN) == 0)
            return;
        if ((flags & SDL_WINDOW_MINIMIZED) != 0)
            SDL_RestoreWindow(window);
        // Raising asks the window manager for the focus; without one (a bare X server) only
        // setting the input focus directly gives it. Other video drivers refuse the latter.
        SDL_RaiseWindow(window);
        if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
            SDL_SetWindowInputFocus(window);
    });
}

int32 SDLDisplay::_SurfaceFor(uint32 windowId) const
{
    auto found = fByWindowId.find(windowId);
    return found == fByWindowId.end() ? -1 : found->second;
}

void SDLDisplay::_Deliver(uint32 windowId, DisplayEvent event)
{
    event.surface = _SurfaceFor(windowId);
    if (event.surface < 0)
        return;
    std::lock_guard<std::mutex> lock(fLock);
    auto listener = fListeners.find(event.surface);
    if (listener != fListeners.end() && listener->second != nullptr)
        listener->second->SurfaceEvent(event);
}

void SDLDisplay::_HandleEvent(const SDL_Event& event)
{
    DisplayEvent out;
    out.modifiers = KitModifiers(SDL_GetModState());
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.type =
            event.type == SDL_MOUSEBUTTONDOWN ? DisplayEvent::kMouseDown : DisplayEvent::kMouseUp;
        out.x = event.button.x;
        out.y = event.button.y;
        out.buttons = KitButtons(SDL_GetMouseState(nullptr, nullptr));
        out.clicks = event.button.clicks;
        // A click reads the modifiers (Option-click, Command-click): keep them current even
        // when the keys went down while another window had the focus.
        SetModifiers(out.modifiers);
        _Deliver(event.button.windowID, out);
        break;
    case SDL_MOUSEMOTION:
        out.type = DisplayEvent::kMouseMoved;
        out.x = event.motion.x;
        out.y = event.motion.y;
        out.buttons = KitButtons(event.motion.state);
        _Deliver(event.motion.windowID, out);
        break;
    case SDL_MOUSEWHEEL: {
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
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        SetModifiers(KitModifiers(event.key.keysym.mod));
        if (KeyEvent(event.key, &out)) {
            _Deliver(event.key.windowID, out);
        } else {
            out.type = DisplayEvent::kModifiersChanged;
            out.modifiers = Modifiers();
            _Deliver(event.key.windowID, out);
        }
        break;
    case SDL_DROPFILE: {
        out.type = DisplayEvent::kFileDropped;
        out.path = event.drop.file != nullptr ? event.drop.file : "";
        SDL_free(event.drop.file);
        int gx = 0;
        int gy = 0;
        int wx = 0;
        int wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        if (SDL_Window* window = SDL_GetWindowFromID(event.drop.windowID))
            SDL_GetWindowPosition(window, &wx, &wy);
        out.x = gx - wx;
        out.y = gy - wy;
        _Deliver(event.drop.windowID, out);
        break;
    }
    case SDL_WINDOWEVENT:
        _HandleWindowEvent(event);
        break;
    default:
        break;
    }
}

void SDLDisplay::_HandleWindowEvent(const SDL_Event& event)
{
    DisplayEvent out;
    out.modifiers = Modifiers();
    const SDL_WindowEvent& window = event.window;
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
        if (auto found = fSurfaces.find(_SurfaceFor(window.windowID)); found != fSurfaces.end())
            found->second.stale = true;
        out.type = DisplayEvent::kResized;
        out.width = window.data1;
        out.height = window.data2;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
        _Show(_SurfaceFor(window.windowID));
        return;
    default:
        return;
    }
    _Deliver(window.windowID, out);
}

} // namespace BPrivate
