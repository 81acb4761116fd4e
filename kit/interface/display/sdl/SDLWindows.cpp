#include "SDLWindows.h"

#include <cstdio>
#include <cstring>

#include <SDL.h>

namespace BPrivate {

namespace {

Uint32 window_flags(const SurfaceParams& params)
{
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (params.kind == kPopupSurface) {
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR |
                 SDL_WINDOW_ALWAYS_ON_TOP;
    } else if (params.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    return flags;
}

} // namespace

void SDLWindows::Create(int32 surface, const SurfaceParams& params)
{
    SDL_Window* window =
        SDL_CreateWindow(params.title.c_str(), params.x, params.y, max_c(params.width, 1),
                         max_c(params.height, 1), window_flags(params));
    if (window == nullptr) {
        fprintf(stderr, "SDL display: %s\n", SDL_GetError());
        return;
    }
    fWindows[surface] = window;
    fByWindowId[SDL_GetWindowID(window)] = surface;
}

void SDLWindows::Destroy(int32 surface)
{
    auto found = fWindows.find(surface);
    if (found == fWindows.end())
        return;
    fByWindowId.erase(SDL_GetWindowID(found->second));
    SDL_DestroyWindow(found->second);
    fWindows.erase(found);
}

void SDLWindows::DestroyAll()
{
    for (auto& [surface, window] : fWindows)
        SDL_DestroyWindow(window);
    fWindows.clear();
    fByWindowId.clear();
}

SDL_Window* SDLWindows::Find(int32 surface) const
{
    auto found = fWindows.find(surface);
    return found == fWindows.end() ? nullptr : found->second;
}

int32 SDLWindows::SurfaceOf(uint32 windowId) const
{
    auto found = fByWindowId.find(windowId);
    return found == fByWindowId.end() ? -1 : found->second;
}

void SDLWindows::SetTitle(int32 surface, const std::string& title)
{
    if (SDL_Window* window = Find(surface))
        SDL_SetWindowTitle(window, title.c_str());
}

void SDLWindows::SetVisible(int32 surface, bool visible)
{
    SDL_Window* window = Find(surface);
    if (window == nullptr)
        return;
    if (visible)
        SDL_ShowWindow(window);
    else
        SDL_HideWindow(window);
}

void SDLWindows::Move(int32 surface, int32 x, int32 y)
{
    if (SDL_Window* window = Find(surface))
        SDL_SetWindowPosition(window, x, y);
}

void SDLWindows::Resize(int32 surface, int32 width, int32 height)
{
    if (SDL_Window* window = Find(surface))
        SDL_SetWindowSize(window, max_c(width, 1), max_c(height, 1));
}

void SDLWindows::SetIcon(int32 surface, const uint32* pixels, int32 width, int32 height)
{
    SDL_Window* window = Find(surface);
    if (window == nullptr)
        return;
    // SDL only reads the pixels it is lent here, and keeps a copy of them.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_BGRA32);
    if (icon == nullptr)
        return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

void SDLWindows::Activate(int32 surface)
{
    SDL_Window* window = Find(surface);
    if (window == nullptr)
        return;
    Uint32 flags = SDL_GetWindowFlags(window);
    if ((flags & SDL_WINDOW_SHOWN) == 0)
        return;
    if ((flags & SDL_WINDOW_MINIMIZED) != 0)
        SDL_RestoreWindow(window);
    // Raising asks the window manager for the focus; without one (a bare X server) only
    // setting the input focus directly gives it. Other video drivers refuse the latter.
    SDL_RaiseWindow(window);
    if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        SDL_SetWindowInputFocus(window);
}

} // namespace BPrivate
