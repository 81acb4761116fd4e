#include "Screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include "ChildProcess.h"

bool Screenshot::Take(const std::string& display, const std::string& window,
                      const std::string& file)
{
    fPixels.clear();
    fWidth = fHeight = 0;
    ChildProcess::Shell("env DISPLAY=" + display + " import -window " + window + " png:" + file);
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (loaded == nullptr)
        return false;
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (surface == nullptr)
        return false;
    fWidth = surface->w;
    fHeight = surface->h;
    fPixels.resize(size_t(fWidth) * size_t(fHeight));
    SDL_LockSurface(surface);
    for (int y = 0; y < fHeight; y++) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < fWidth; x++)
            fPixels[size_t(y) * size_t(fWidth) + size_t(x)] = row[x] & 0xFFFFFF;
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return true;
}

uint32_t Screenshot::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return 0;
    return fPixels[size_t(y) * size_t(fWidth) + size_t(x)];
}

int Screenshot::Grey(int x, int y) const
{
    uint32_t pixel = At(x, y);
    return int(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
}
