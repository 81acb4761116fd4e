#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include <Display.h>

class BBitmap;
class BPoint;
class BWindow;

namespace BPrivate {

// A display without a screen: surfaces live in memory, input is injected by tests, and the
// last frame each surface was given can be read back or saved as a picture. A test selects
// it with HeadlessDisplay::Get() before it creates its first window (or runs with
// VELVANE_DISPLAY=headless); injected events travel the same way as a screen's, so a test
// injects, then calls Flush() before it looks at the window.
class HeadlessDisplay : public Display
{
public:
    static bool Available() { return true; }
    static Display* Create();
    // The headless display, selecting it when no display is in use yet; NULL when another
    // display is in use.
    static HeadlessDisplay* Get();

    const char* Name() const override { return "headless"; }
    bool FollowsDesktop() const override { return false; }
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

    // Surfaces by id.
    struct SurfaceInfo
    {
        bool exists = false;
        surface_kind kind = kWindowSurface;
        std::string title;
        int32 x = 0;
        int32 y = 0;
        int32 width = 0;
        int32 height = 0;
        bool visible = false;
        bool resizable = false;
        int64 frames = 0;
        int32 iconWidth = 0;
        int32 owner = -1;
        // Has the keyboard focus: the window surface last activated.
        bool focused = false;
        // How often ActivateSurface was asked for it.
        int32 activations = 0;
    };
    SurfaceInfo Info(int32 surface) const;
    std::vector<int32> Surfaces(surface_kind kind) const;
    // The last presented frame's pixels (B_RGB32 words), empty before the first frame.
    std::vector<uint32> Pixels(int32 surface, int32* width, int32* height) const;
    // The pixel at (x, y) of the last frame as 0xAARRGGBB; 0 outside it.
    uint32 PixelAt(int32 surface, int32 x, int32 y) const;
    // Waits until the surface has presented more than `frames` frames.
    bool WaitForFrames(int32 surface, int64 frames, bigtime_t timeout) const;
    // Saves the last frame as a PNG picture.
    status_t SavePNG(int32 surface, const char* path) const;
    // Delivers an event as the screen would; false when the surface does not exist.
    bool Inject(int32 surface, DisplayEvent event);

    // The same by window: the window's own surface. Coordinates are the window's.
    static int32 SurfaceOf(const BWindow* window);
    bool InjectMouseDown(BWindow* window, BPoint where, uint32 buttons = 1, uint32 modifiers = 0,
                         int32 clicks = 1);
    bool InjectMouseUp(BWindow* window, BPoint where, uint32 buttons = 0, uint32 modifiers = 0);
    bool InjectMouseMoved(BWindow* window, BPoint where, uint32 buttons = 0, uint32 modifiers = 0);
    bool InjectWheel(BWindow* window, BPoint where, float deltaY);
    // A key press and release; `key` is a kit key code (B_UP_ARROW, 'b', ...).
    bool InjectKey(BWindow* window, int32 key, uint32 modifiers = 0);
    bool InjectFileDrop(BWindow* window, BPoint where, const char* path);
    bool InjectClose(BWindow* window);
    status_t SavePNG(BWindow* window, const char* path) const;
    // Waits until the window has handled everything posted to it so far (and what that
    // posted in turn) and shown the result.
    bool Flush(BWindow* window);
    // Waits until the window has shown at least one frame.
    bool WaitForFrame(BWindow* window, bigtime_t timeout = 10000000);
    // A copy of the window's last frame (B_RGB32), or NULL before its first frame.
    BBitmap* CopyWindowPixels(BWindow* window) const;
    // The window's open popup menus, outermost first.
    std::vector<int32> Popups(BWindow* window) const;

private:
    struct Surface
    {
        SurfaceInfo info;
        DisplaySurfaceListener* listener = nullptr;
        std::vector<uint32> pixels;
        int32 frameWidth = 0;
        int32 frameHeight = 0;
    };

    Surface* _Find(int32 surface);
    static void _CopyArea(Surface* surface, const uint32* pixels, int32 bytesPerRow,
                          DisplayArea area);
    const Surface* _Find(int32 surface) const;

    mutable std::mutex fLock;
    mutable std::condition_variable fFrameChanged;
    std::map<int32, Surface> fSurfaces;
    int32 fNextId = 1;
    // Held while an event is delivered, so no event reaches a destroyed listener.
    std::mutex fDeliveryLock;
};

} // namespace BPrivate
