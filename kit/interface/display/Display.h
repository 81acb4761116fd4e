#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace BPrivate {

// What a surface is for: a window's content, or a popup (a menu) that belongs to a window
// and may extend past it.
enum surface_kind
{
    kWindowSurface = 0,
    kPopupSurface = 1,
};

struct SurfaceParams
{
    surface_kind kind = kWindowSurface;
    std::string title;
    // Screen position of the content's top left corner and its size in pixels.
    int32 x = 0;
    int32 y = 0;
    int32 width = 1;
    int32 height = 1;
    bool resizable = false;
    // Popups: the window surface that opened it.
    int32 owner = -1;
};

// One input or window-manager event of a surface, in the surface's pixel coordinates.
struct DisplayEvent
{
    enum type_t
    {
        kMouseDown,
        kMouseUp,
        kMouseMoved,
        kMouseWheel,
        kKeyDown,
        kKeyUp,
        kModifiersChanged,
        kCloseRequested,
        kActivated,
        kDeactivated,
        kMoved,
        kResized,
        kFileDropped,
        kPointerLeft,
    };

    type_t type = kMouseMoved;
    int32 surface = -1;
    float x = 0;
    float y = 0;
    uint32 buttons = 0;
    uint32 modifiers = 0;
    int32 clicks = 0;
    float deltaX = 0;
    float deltaY = 0;
    // Keys: the kit's key code (B_LEFT_ARROW, 'a', ...), the platform's raw scan code and
    // the UTF-8 bytes the key produces (empty for keys that produce none).
    int32 key = 0;
    int32 rawKey = 0;
    std::string bytes;
    // kMoved: new screen position; kResized: new size in pixels.
    int32 screenX = 0;
    int32 screenY = 0;
    int32 width = 0;
    int32 height = 0;
    // kFileDropped: the absolute path of the dropped file.
    std::string path;
};

// A rectangle of a surface's pixels.
struct DisplayArea
{
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
};

// Receives the events of one surface. Called on the display's thread (or, for injected
// events, on the injecting thread), never after DestroySurface() has returned.
class DisplaySurfaceListener
{
public:
    virtual ~DisplaySurfaceListener() = default;
    virtual void SurfaceEvent(const DisplayEvent& event) = 0;
};

// Where windows end up: real OS windows (sdl) or memory (headless). Every call is
// thread-safe and returns without waiting for the screen; pixels are 32-bit words in the
// byte order blue, green, red, alpha (B_RGB32), copied before the call returns.
class Display
{
public:
    virtual ~Display() = default;

    // The display in use, chosen on first use: the one VELVANE_DISPLAY names (sdl,
    // headless), else the first of the table with a screen that starts (sdl). Never NULL:
    // without a display the process ends there, with status 1 and one line that says why;
    // the headless display is only ever taken by name.
    static Display* Default();
    // Chooses the display before first use; false when it is unknown or unavailable, or
    // when another display is already in use (one that fails to start says why in a line).
    static bool Select(const char* name);

    virtual const char* Name() const = 0;

    // Returns a positive id, or a negative status.
    virtual int32 CreateSurface(const SurfaceParams& params, DisplaySurfaceListener* listener) = 0;
    virtual void DestroySurface(int32 surface) = 0;
    virtual void SetTitle(int32 surface, const char* title) = 0;
    virtual void SetVisible(int32 surface, bool visible) = 0;
    virtual void MoveSurface(int32 surface, int32 x, int32 y) = 0;
    virtual void ResizeSurface(int32 surface, int32 width, int32 height) = 0;
    virtual void Present(int32 surface, const uint32* pixels, int32 width, int32 height,
                         int32 bytesPerRow) = 0;
    // The same when only `changed` (inside the frame) differs from the surface's last frame:
    // a display may then copy and show just those areas, which is what a window that moves
    // one small part at a time needs. A frame of another size than the last counts whole.
    virtual void PresentAreas(int32 surface, const uint32* pixels, int32 width, int32 height,
                              int32 bytesPerRow, const std::vector<DisplayArea>& changed)
    {
        (void)changed;
        Present(surface, pixels, width, height, bytesPerRow);
    }
    virtual void SetIcon(int32 surface, const uint32* pixels, int32 width, int32 height,
                         int32 bytesPerRow) = 0;
    // Brings a shown surface in front of the others and gives it the keyboard focus (as far
    // as the window manager lets a program do that); its listener hears kActivated when it
    // gets the focus.
    virtual void ActivateSurface(int32 surface) = 0;

    // How many of its pixels stand for one of the kit's, in each direction (see
    // DisplayScale): every surface's position, size and frames are in its pixels, while
    // windows draw and place themselves in the kit's. Decided on first use.
    int32 Scale();
    // The screen's DPI as the desktop publishes it (X resources) and as the display
    // measures it; 0 for unknown.
    virtual void DesktopDpi(float* published, float* measured) const
    {
        *published = 0;
        *measured = 0;
    }
    // Whether the desktop's scale factor applies; a display without a screen takes only
    // the kit's own VELVANE_SCALE, so that what it shows never depends on the desktop.
    virtual bool FollowsDesktop() const { return true; }

    // Copies an area of a frame (B_RGB32 rows `bytesPerRow` apart) into a frame of packed
    // rows of `width` x `height` pixels, the part of it inside that frame.
    static void CopyArea(uint32* target, int32 width, int32 height, const uint32* pixels,
                         int32 bytesPerRow, const DisplayArea& area);

    // The keyboard modifiers (B_SHIFT_KEY ...) as the display last saw them.
    uint32 Modifiers() const { return fModifiers.load(std::memory_order_relaxed); }
    void SetModifiers(uint32 modifiers) { fModifiers.store(modifiers, std::memory_order_relaxed); }

private:
    std::atomic<uint32> fModifiers{0};
    std::atomic<int32> fScale{0};
};

} // namespace BPrivate
