#pragma once

#include <map>
#include <mutex>
#include <vector>

#include <Display.h>

struct SDL_Window;

namespace BPrivate {

// The frames on their way to the screen. Any thread presents a surface's newest frame, which
// is copied and replaces one not yet shown (or has only its changed areas copied into it);
// the display thread then shows it in the surface's window, all of it or just what changed.
class SDLFramebuffer
{
public:
    // Pixels, packed row after row.
    struct Frame
    {
        std::vector<uint32> pixels;
        int32 width = 0;
        int32 height = 0;
    };
    static Frame Copy(const uint32* pixels, int32 width, int32 height, int32 bytesPerRow);

    // Any thread. Frames are kept for open surfaces only.
    void Open(int32 surface);
    void Close(int32 surface);
    // Both true when the display thread is to show the surface: no frame of it was waiting.
    bool Present(int32 surface, const uint32* pixels, int32 width, int32 height, int32 bytesPerRow);
    bool PresentAreas(int32 surface, const uint32* pixels, int32 width, int32 height,
                      int32 bytesPerRow, const std::vector<DisplayArea>& changed);

    // The display thread. `window` is NULL when the surface has none: what waits is dropped.
    void Show(int32 surface, SDL_Window* window);
    // The window's own pixels no longer hold the last frame shown (it was resized).
    void Invalidate(int32 surface);
    // The surface's window is gone.
    void Forget(int32 surface);

private:
    // A surface's newest frame, and what of it the screen does not show yet.
    struct Newest
    {
        Frame frame;
        bool pending = false;
        bool whole = true;
        std::vector<DisplayArea> areas;
    };
    // What a window shows; its own pixels may not hold it (new, resized, exposed).
    struct Shown
    {
        Frame frame;
        bool stale = true;
    };

    bool _AddAreas(Newest* newest, const uint32* pixels, int32 bytesPerRow,
                   const std::vector<DisplayArea>& changed);
    bool _TakePending(int32 surface, Frame* shown, std::vector<DisplayArea>* areas, bool* whole);
    static void _Blit(SDL_Window* window, Shown* shown, bool all,
                      const std::vector<DisplayArea>& areas);

    std::mutex fLock;
    std::map<int32, Newest> fNewest;
    // Display thread only.
    std::map<int32, Shown> fShown;
};

} // namespace BPrivate
