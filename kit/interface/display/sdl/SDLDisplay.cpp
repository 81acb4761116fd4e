#include "SDLDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "../DisplayScale.h"
#include "SDLVideoDriver.h"
#include "XConnectionGuard.h"

namespace BPrivate {

namespace {

bool is_set(const char* variable)
{
    const char* value = getenv(variable);
    return value != nullptr && value[0] != '\0';
}

void set_hints()
{
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Frames are drawn by the kit and only copied to the screen: X11's shared memory does that
    // at a fraction of the cost of a GL renderer behind the window surface, which falls back
    // to software rendering on many machines. The environment may still ask for it.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

} // namespace

bool SDLDisplay::Available()
{
    return is_set("SDL_VIDEODRIVER") || is_set("DISPLAY") || is_set("WAYLAND_DISPLAY");
}

Display* SDLDisplay::Create(std::string* why)
{
    SDLDisplay* display = new SDLDisplay();
    if (!display->_Start(why)) {
        delete display;
        return nullptr;
    }
    return display;
}

SDLDisplay::SDLDisplay() : fEvents(*this, fWindows, fFramebuffer) {}

SDLDisplay::~SDLDisplay()
{
    if (fThread.joinable()) {
        _Queue([this] { fQuit = true; });
        fThread.join();
    }
}

bool SDLDisplay::_Start(std::string* why)
{
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    fThread = std::thread([this, &started, why] { _Run(&started, why); });
    if (result.get())
        return true;
    fThread.join();
    return false;
}

// `why` is written before `started` is set, and only when the start failed.
void SDLDisplay::_Run(std::promise<bool>* started, std::string* why)
{
    if (!_OpenVideo(why)) {
        started->set_value(false);
        return;
    }
    started->set_value(true);
    SDL_Event event;
    while (!fQuit && SDL_WaitEvent(&event) == 1) {
        if (event.type == fWakeEvent)
            _RunRequests();
        else
            fEvents.Handle(event);
    }
    _CloseVideo();
}

bool SDLDisplay::_OpenVideo(std::string* why)
{
    set_hints();
    VideoDriverChoice driver =
        SDLVideoDriver::Choose(SDLVideoDriver::Environment(), SDLVideoDriver::WaylandUsable);
    if (!driver.usable) {
        *why = driver.note;
        return false;
    }
    if (!driver.note.empty())
        fprintf(stderr, "SDL display: %s\n", driver.note.c_str());
    if (!driver.driver.empty())
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.driver.c_str(), SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    const char* current = SDL_GetCurrentVideoDriver();
    bool x11 = current != nullptr && strcmp(current, "x11") == 0;
    if (x11)
        guard_x_connection();
    fWakeEvent = SDL_RegisterEvents(1);
    // Read before the start is reported, so other threads see them once the display exists.
    if (x11)
        fPublishedDpi = DisplayScale::XftDpi(nullptr);
    if (SDL_GetDisplayDPI(0, &fMeasuredDpi, nullptr, nullptr) != 0)
        fMeasuredDpi = 0;
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_TEXTINPUT, SDL_DISABLE);
    return true;
}

void SDLDisplay::_CloseVideo()
{
    fWindows.DestroyAll();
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

void SDLDisplay::_Show(int32 surface)
{
    fFramebuffer.Show(surface, fWindows.Find(surface));
}

int32 SDLDisplay::CreateSurface(const SurfaceParams& params, DisplaySurfaceListener* listener)
{
    int32 id;
    {
        std::lock_guard<std::mutex> lock(fLock);
        id = fNextId++;
    }
    fEvents.Listen(id, listener);
    fFramebuffer.Open(id);
    _Queue([this, id, params] { fWindows.Create(id, params); });
    return id;
}

void SDLDisplay::DestroySurface(int32 surface)
{
    fEvents.Forget(surface);
    fFramebuffer.Close(surface);
    _Queue([this, surface] {
        fWindows.Destroy(surface);
        fFramebuffer.Forget(surface);
    });
}

void SDLDisplay::SetTitle(int32 surface, const char* title)
{
    std::string text = title != nullptr ? title : "";
    _Queue([this, surface, text] { fWindows.SetTitle(surface, text); });
}

void SDLDisplay::SetVisible(int32 surface, bool visible)
{
    _Queue([this, surface, visible] { fWindows.SetVisible(surface, visible); });
}

void SDLDisplay::MoveSurface(int32 surface, int32 x, int32 y)
{
    _Queue([this, surface, x, y] { fWindows.Move(surface, x, y); });
}

void SDLDisplay::ResizeSurface(int32 surface, int32 width, int32 height)
{
    _Queue([this, surface, width, height] { fWindows.Resize(surface, width, height); });
}

void SDLDisplay::Present(int32 surface, const uint32* pixels, int32 width, int32 height,
                         int32 bytesPerRow)
{
    if (fFramebuffer.Present(surface, pixels, width, height, bytesPerRow))
        _Queue([this, surface] { _Show(surface); });
}

void SDLDisplay::PresentAreas(int32 surface, const uint32* pixels, int32 width, int32 height,
                              int32 bytesPerRow, const std::vector<DisplayArea>& changed)
{
    if (fFramebuffer.PresentAreas(surface, pixels, width, height, bytesPerRow, changed))
        _Queue([this, surface] { _Show(surface); });
}

void SDLDisplay::SetIcon(int32 surface, const uint32* pixels, int32 width, int32 height,
                         int32 bytesPerRow)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    auto icon = std::make_shared<SDLFramebuffer::Frame>(
        SDLFramebuffer::Copy(pixels, width, height, bytesPerRow));
    _Queue([this, surface, icon] {
        fWindows.SetIcon(surface, icon->pixels.data(), icon->width, icon->height);
    });
}

void SDLDisplay::ActivateSurface(int32 surface)
{
    _Queue([this, surface] { fWindows.Activate(surface); });
}

void SDLDisplay::DesktopDpi(float* published, float* measured) const
{
    *published = fPublishedDpi;
    *measured = fMeasuredDpi;
}

} // namespace BPrivate
