#pragma once

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <Display.h>

struct SDL_Window;
union SDL_Event;

namespace BPrivate {

// Real windows through SDL2. One thread, the display thread, makes every SDL video and
// event call: it sleeps in SDL_WaitEvent, runs the requests that other threads queue (and
// wake it for with a user event), and turns SDL's events into surface events.
class SDLDisplay : public Display
{
public:
    // True when the environment names a video driver or a display server.
    static bool Available();
    // Starts the display thread; NULL when SDL's video cannot be initialised.
    static Display* Create();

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
    struct Frame
    {
        std::vector<uint32> pixels;
        int32 width = 0;
        int32 height = 0;
    };
    // A surface's newest frame, and what of it the screen does not show yet.
    struct Newest
    {
        Frame frame;
        bool pending = false;
        bool whole = true;
        std::vector<DisplayArea> areas;
    };
    struct Surface
    {
        SDL_Window* window = nullptr;
        Frame shown;
        // The window's own pixels may not hold the last frame shown (new, resized, exposed).
        bool stale = true;
    };

    SDLDisplay() = default;
    bool _Start();
    void _Run(std::promise<bool>* started);
    void _Queue(std::function<void()> request);
    void _RunRequests();
    void _HandleEvent(const SDL_Event& event);
    void _HandleWindowEvent(const SDL_Event& event);
    void _Deliver(uint32 windowId, DisplayEvent event);
    int32 _SurfaceFor(uint32 windowId) const;
    void _Create(int32 id, SurfaceParams params);
    void _Show(int32 id);
    bool _AddAreas(Newest* newest, const uint32* pixels, int32 bytesPerRow,
                   const std::vector<DisplayArea>& changed);
    bool _TakePending(int32 id, Frame* shown, std::vector<DisplayArea>* areas, bool* whole);
    static Frame _Copy(const uint32* pixels, int32 width, int32 height, int32 bytesPerRow);
    static void _CopyArea(Frame* frame, const uint32* pixels, int32 bytesPerRow, DisplayArea area);

    std::thread fThread;
    // Found once the video driver runs.
    float fPublishedDpi = 0;
    float fMeasuredDpi = 0;
    uint32 fWakeEvent = 0;
    bool fQuit = false;

    // Shared with the other threads.
    std::mutex fLock;
    std::deque<std::function<void()>> fRequests;
    std::map<int32, DisplaySurfaceListener*> fListeners;
    std::map<int32, Newest> fNewest;
    int32 fNextId = 1;

    // Display thread only.
    std::map<int32, Surface> fSurfaces;
    std::map<uint32, int32> fByWindowId;
};

} // namespace BPrivate
