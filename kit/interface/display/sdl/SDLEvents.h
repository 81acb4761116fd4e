#pragma once

#include <map>
#include <mutex>

#include <Display.h>

union SDL_Event;
struct SDL_WindowEvent;

namespace BPrivate {

class SDLFramebuffer;
class SDLWindows;

// What the display thread makes of SDL's events: each becomes an event of the surface whose
// window it came to, in the surface's pixels and the kit's terms, for that surface's
// listener. Exposed windows are shown again; resized ones are shown whole next time.
class SDLEvents
{
public:
    SDLEvents(Display& display, SDLWindows& windows, SDLFramebuffer& framebuffer);

    // Any thread. Once Forget() has returned, the surface's listener hears nothing more.
    void Listen(int32 surface, DisplaySurfaceListener* listener);
    void Forget(int32 surface);

    // The display thread.
    void Handle(const SDL_Event& event);

private:
    void _MouseButton(const SDL_Event& event, DisplayEvent out);
    void _MouseWheel(const SDL_Event& event, DisplayEvent out);
    void _Key(const SDL_Event& event, DisplayEvent out);
    void _FileDropped(const SDL_Event& event, DisplayEvent out);
    void _Window(const SDL_WindowEvent& window);
    void _Deliver(uint32 windowId, DisplayEvent event);

    Display& fDisplay;
    SDLWindows& fWindows;
    SDLFramebuffer& fFramebuffer;
    std::mutex fLock;
    std::map<int32, DisplaySurfaceListener*> fListeners;
};

} // namespace BPrivate
