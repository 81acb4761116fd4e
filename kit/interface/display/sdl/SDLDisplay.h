#pragma once

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Display.h>

#include "SDLEvents.h"
#include "SDLFramebuffer.h"
#include "SDLWindows.h"

namespace BPrivate {

// Real windows through SDL2. One thread, the display thread, makes every SDL video and
// event call: it sleeps in SDL_WaitEvent, runs the requests that other threads queue (and
// wake it for with a user event), and hands SDL's events to the event pump.
class SDLDisplay : public Display
{
public:
    // True when the environment names a video driver or a display server.
    static bool Available();
    // Starts the display thread; NULL, with the reason, when SDL's video cannot start.
    static Display* Create(std::string* why);

    ~SDLDisplay() override;

    const char* Name() const override { return "sdl"; }
    int32 CreateSurface(const SurfaceParams& params, DisplaySurfaceListener* listener) override;
    void DestroySurface(int32 surface) override;
    void SetTitle(int32 surface, const char* title) override;
    void SetVisible(int32 surface, bool visible) override;
    void MoveSurface(int32 surface, int32 x, int32 y) override;
    void ResizeSurface(int32 surface, int32 width, int32 height) override;
    void Present(int32 surface, const uint32* pixels, int32 width, int32 height,
                 int32 bytesPerRow) override;
    void PresentAreas(int32 surface, const uint32* pixels, int32 width, int32 height,
                      int32 bytesPerRow, const std::vector<DisplayArea>& changed) override;
    void SetIcon(int32 surface, const uint32* pixels, int32 width, int32 height,
                 int32 bytesPerRow) override;
    void ActivateSurface(int32 surface) override;
    void DesktopDpi(float* published, float* measured) const override;

private:
    SDLDisplay();
    bool _Start(std::string* why);
    void _Run(std::promise<bool>* started, std::string* why);
    bool _OpenVideo(std::string* why);
    void _CloseVideo();
    void _Queue(std::function<void()> request);
    void _RunRequests();
    void _Show(int32 surface);

    std::thread fThread;
    // Found once the video driver runs.
    float fPublishedDpi = 0;
    float fMeasuredDpi = 0;
    uint32 fWakeEvent = 0;
    bool fQuit = false;

    // Shared with the other threads.
    std::mutex fLock;
    std::deque<std::function<void()>> fRequests;
    int32 fNextId = 1;
    SDLFramebuffer fFramebuffer;

    // The windows are the display thread's; the event pump's listeners are shared.
    SDLWindows fWindows;
    SDLEvents fEvents;
};

} // namespace BPrivate
