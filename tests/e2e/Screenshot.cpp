#include "Screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace {

int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

// Read straight from the X server: a program per screenshot (ImageMagick's import) costs
// seconds under emulation, where the ALSA suites run. The file is written only for
// debugging (VELVANE_E2E_KEEP), as a PNG.
bool Screenshot::Take(const std::string& display, const std::string& window,
                      const std::string& file)
{
    fPixels.clear();
    fWidth = fHeight = 0;
    ::Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr)
        return false;
    // A window that went away is an X error, which would end the test program.
    XErrorHandler previous = XSetErrorHandler(ignore_error);
    Window id = window == "root" ? DefaultRootWindow(x) : Window(std::stoul(window));
    XWindowAttributes attributes;
    XImage* image = nullptr;
    if (XGetWindowAttributes(x, id, &attributes) != 0)
        image = XGetImage(x, id, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    XSync(x, False);
    XSetErrorHandler(previous);
    if (image != nullptr) {
        fWidth = image->width;
        fHeight = image->height;
        fPixels.resize(size_t(fWidth) * size_t(fHeight));
        for (int y = 0; y < fHeight; y++) {
            for (int column = 0; column < fWidth; column++)
                fPixels[size_t(y) * size_t(fWidth) + size_t(column)] =
                    uint32_t(XGetPixel(image, column, y)) & 0xFFFFFF;
        }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    if (image != nullptr && getenv("VELVANE_E2E_KEEP") != nullptr)
        Save(file);
    return image != nullptr;
}

void Screenshot::Save(const std::string& file) const
{
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, fWidth, fHeight, 32, SDL_PIXELFORMAT_RGB888);
    if (surface == nullptr)
        return;
    for (int y = 0; y < fHeight; y++)
        memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch,
               &fPixels[size_t(y) * size_t(fWidth)], size_t(fWidth) * 4);
    IMG_SavePNG(surface, file.c_str());
    SDL_FreeSurface(surface);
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
