#include "Display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "DisplayScale.h"
#include "headless/HeadlessDisplay.h"
#ifdef VELVANE_DISPLAY_SDL
#include "sdl/SDLDisplay.h"
#endif

namespace BPrivate {

namespace {

struct Backend
{
    const char* name;
    bool (*available)();
    // NULL, with the reason, when the display cannot start.
    Display* (*create)(std::string* why);
};

Display* create_headless(std::string*)
{
    return HeadlessDisplay::Create();
}

const Backend kBackends[] = {
#ifdef VELVANE_DISPLAY_SDL
    {"sdl", SDLDisplay::Available, SDLDisplay::Create},
#endif
    {"headless", HeadlessDisplay::Available, create_headless},
};

std::mutex sLock;
Display* sDisplay = nullptr;

const Backend* FindBackend(const char* name)
{
    for (const Backend& backend : kBackends) {
        if (strcmp(backend.name, name) == 0)
            return &backend;
    }
    return nullptr;
}

Display* CreateFirstAvailable()
{
    const char* forced = getenv("VELVANE_DISPLAY");
    const Backend* failed = nullptr;
    if (forced != nullptr && forced[0] != '\0') {
        const Backend* backend = FindBackend(forced);
        if (backend != nullptr && backend->available()) {
            std::string why;
            if (Display* display = backend->create(&why))
                return display;
            fprintf(stderr, "SDL display: %s\n", why.c_str());
            failed = backend;
        }
        fprintf(stderr, "VELVANE_DISPLAY=%s is not available; choosing a display\n", forced);
    }
    for (const Backend& backend : kBackends) {
        // A backend that failed once says so again: not twice.
        if (&backend == failed || !backend.available())
            continue;
        std::string why;
        if (Display* display = backend.create(&why))
            return display;
        fprintf(stderr, "SDL display: %s\n", why.c_str());
    }
    return HeadlessDisplay::Create();
}

} // namespace

Display* Display::Default()
{
    std::lock_guard<std::mutex> lock(sLock);
    if (sDisplay == nullptr)
        sDisplay = CreateFirstAvailable();
    return sDisplay;
}

void Display::CopyArea(uint32* target, int32 width, int32 height, const uint32* pixels,
                       int32 bytesPerRow, const DisplayArea& area)
{
    int32 left = std::max<int32>(area.x, 0);
    int32 top = std::max<int32>(area.y, 0);
    int32 right = std::min<int32>(area.x + area.width, width);
    int32 bottom = std::min<int32>(area.y + area.height, height);
    for (int32 y = top; y < bottom && left < right; y++) {
        memcpy(&target[size_t(y) * width + left],
               reinterpret_cast<const uint8*>(pixels) + size_t(y) * bytesPerRow + left * 4,
               size_t(right - left) * 4);
    }
}

int32 Display::Scale()
{
    int32 scale = fScale.load(std::memory_order_relaxed);
    if (scale > 0)
        return scale;
    ScaleSources sources = DisplayScale::FromEnvironment();
    if (FollowsDesktop()) {
        DesktopDpi(&sources.xftDpi, &sources.displayDpi);
    } else {
        sources.gdkScale.clear();
        sources.qtScaleFactor.clear();
    }
    scale = DisplayScale::FromSources(sources);
    fScale.store(scale, std::memory_order_relaxed);
    return scale;
}

bool Display::Select(const char* name)
{
    std::lock_guard<std::mutex> lock(sLock);
    if (sDisplay != nullptr)
        return strcmp(sDisplay->Name(), name) == 0;
    const Backend* backend = name != nullptr ? FindBackend(name) : nullptr;
    if (backend == nullptr || !backend->available())
        return false;
    std::string why;
    sDisplay = backend->create(&why);
    if (sDisplay == nullptr)
        fprintf(stderr, "SDL display: %s\n", why.c_str());
    return sDisplay != nullptr;
}

} // namespace BPrivate
