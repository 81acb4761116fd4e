#include "Display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "DisplayScale.h"
#include "headless/HeadlessDisplay.h"
#include "sdl/SDLDisplay.h"

namespace BPrivate {

namespace {

struct Backend
{
    const char* name;
    bool (*available)();
    Display* (*create)();
};

const Backend kBackends[] = {
    {"sdl", SDLDisplay::Available, SDLDisplay::Create},
    {"headless", HeadlessDisplay::Available, HeadlessDisplay::Create},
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
            if (Display* display = backend->create())
                return display;
            failed = backend;
        }
        fprintf(stderr, "VELVANE_DISPLAY=%s is not available; choosing a display\n", forced);
    }
    for (const Backend& backend : kBackends) {
        // A backend that failed once says so again: not twice.
        if (&backend == failed || !backend.available())
            continue;
        if (Display* display = backend.create())
            return display;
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
    sDisplay = backend->create();
    return sDisplay != nullptr;
}

} // namespace BPrivate
