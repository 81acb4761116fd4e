#pragma once

#include <map>
#include <string>

#include <Display.h>

struct SDL_Window;

namespace BPrivate {

// The surfaces' SDL windows, made and changed on the display thread alone. A surface whose
// window could not be made has none: every call about it does nothing.
class SDLWindows
{
public:
    void Create(int32 surface, const SurfaceParams& params);
    void Destroy(int32 surface);
    void DestroyAll();

    SDL_Window* Find(int32 surface) const;
    // The surface of the window SDL names by this id; -1 for none.
    int32 SurfaceOf(uint32 windowId) const;

    void SetTitle(int32 surface, const std::string& title);
    void SetVisible(int32 surface, bool visible);
    void Move(int32 surface, int32 x, int32 y);
    void Resize(int32 surface, int32 width, int32 height);
    // Packed pixels, B_RGB32.
    void SetIcon(int32 surface, const uint32* pixels, int32 width, int32 height);
    void Activate(int32 surface);

private:
    std::map<int32, SDL_Window*> fWindows;
    std::map<uint32, int32> fByWindowId;
};

} // namespace BPrivate
