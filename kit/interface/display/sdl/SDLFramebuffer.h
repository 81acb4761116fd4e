#pragma once

#include <map>
#include <mutex>
#include <vector>

#include <Display.h>

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

namespace BPrivate {

// The frames on their way to the screen. Any thread presents a surface's newest frame, which
// is copied and replaces one not yet shown (or has only its changed areas copied into it);
// the display thread then shows it in the surface's window, all of it or just what changed.
// The newest frame is the one copy kept: the window's own pixels hold what it shows, and
// when they do not (new, resized, exposed) the newest frame is shown whole.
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
    bool _AddAreas(Newest* newest, const uint32* pixels, int32 bytesPerRow,
                   const std::vector<DisplayArea>& changed);
    // With the lock held: copies what the window is to show into its pixels and returns the
    // rectangles to update, none for all of them; false when there is nothing to show.
    static bool _Blit(SDL_Surface* target, Newest* newest, bool all, std::vector<SDL_Rect>* rects);

    std::mutex fLock;
    std::map<int32, Newest> fNewest;
    // Display thread only: the surfaces whose windows' pixels do not hold what they show.
    std::map<int32, bool> fStale;
};

} // namespace BPrivate
