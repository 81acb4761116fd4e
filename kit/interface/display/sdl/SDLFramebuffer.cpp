#include "SDLFramebuffer.h"

#include <algorithm>
#include <cstring>

#include <SDL.h>

namespace BPrivate {

SDLFramebuffer::Frame SDLFramebuffer::Copy(const uint32* pixels, int32 width, int32 height,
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

void SDLFramebuffer::Open(int32 surface)
{
    std::lock_guard<std::mutex> lock(fLock);
    fNewest[surface] = Newest();
}

void SDLFramebuffer::Close(int32 surface)
{
    std::lock_guard<std::mutex> lock(fLock);
    fNewest.erase(surface);
}

bool SDLFramebuffer::Present(int32 surface, const uint32* pixels, int32 width, int32 height,
                             int32 bytesPerRow)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    Frame frame = Copy(pixels, width, height, bytesPerRow);
    // Only the newest frame matters: a frame not yet shown is replaced.
    std::lock_guard<std::mutex> lock(fLock);
    auto found = fNewest.find(surface);
    if (found == fNewest.end())
        return false;
    Newest& newest = found->second;
    bool wasPending = newest.pending;
    newest.frame = std::move(frame);
    newest.pending = true;
    newest.whole = true;
    newest.areas.clear();
    return !wasPending;
}

bool SDLFramebuffer::PresentAreas(int32 surface, const uint32* pixels, int32 width, int32 height,
                                  int32 bytesPerRow, const std::vector<DisplayArea>& changed)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(fLock);
        auto found = fNewest.find(surface);
        if (found != fNewest.end() && found->second.frame.width == width &&
            found->second.frame.height == height)
            return !_AddAreas(&found->second, pixels, bytesPerRow, changed);
    }
    return Present(surface, pixels, width, height, bytesPerRow);
}

// Copies the changed areas into the newest frame and notes them for the display thread;
// true when it had a frame to show already.
bool SDLFramebuffer::_AddAreas(Newest* newest, const uint32* pixels, int32 bytesPerRow,
                               const std::vector<DisplayArea>& changed)
{
    // Past this many areas waiting, the display thread shows the whole frame.
    constexpr size_t kMaxAreas = 64;
    for (const DisplayArea& area : changed)
        Display::CopyArea(newest->frame.pixels.data(), newest->frame.width, newest->frame.height,
                          pixels, bytesPerRow, area);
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

void SDLFramebuffer::Show(int32 surface, SDL_Window* window)
{
    // Before the lock: a window that was resized makes new pixels here.
    SDL_Surface* target = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    auto stale = fStale.try_emplace(surface, true).first;
    std::vector<SDL_Rect> rects;
    {
        std::lock_guard<std::mutex> lock(fLock);
        auto found = fNewest.find(surface);
        if (found == fNewest.end())
            return;
        Newest& newest = found->second;
        // Shown again (exposed) or the window's pixels are new: all of it.
        bool all = !newest.pending || newest.whole || stale->second;
        newest.pending = false;
        bool blitted = target != nullptr && _Blit(target, &newest, all, &rects);
        newest.areas.clear();
        newest.whole = false;
        if (!blitted)
            return;
    }
    if (rects.empty()) {
        SDL_UpdateWindowSurface(window);
        stale->second = false;
    } else {
        SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
    }
}

bool SDLFramebuffer::_Blit(SDL_Surface* target, Newest* newest, bool all,
                           std::vector<SDL_Rect>* rects)
{
    Frame& frame = newest->frame;
    if (frame.pixels.empty() || (!all && newest->areas.empty()))
        return false;
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(frame.pixels.data(), frame.width, frame.height, 32,
                                           frame.width * 4, SDL_PIXELFORMAT_BGRA32);
    if (source == nullptr)
        return false;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (all || target->w != frame.width || target->h != frame.height) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
    } else {
        for (const DisplayArea& area : newest->areas) {
            SDL_Rect rect{area.x, area.y, area.width, area.height};
            SDL_Rect to = rect;
            SDL_BlitSurface(source, &rect, target, &to);
            rects->push_back(rect);
        }
    }
    SDL_FreeSurface(source);
    return true;
}

void SDLFramebuffer::Invalidate(int32 surface)
{
    fStale[surface] = true;
}

void SDLFramebuffer::Forget(int32 surface)
{
    fStale.erase(surface);
}

} // namespace BPrivate
