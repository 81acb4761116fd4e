#include "Display.h"

#include <unistd.h>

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
    // Why available() says no.
    const char* unavailable;
    // A display with a screen, chosen when none is asked for. One without (headless) is
    // taken only by name: a program that nobody can see is not what a user starts.
    bool automatic;
};

Display* create_headless(std::string*)
{
    return HeadlessDisplay::Create();
}

const Backend kBackends[] = {
#ifdef VELVANE_DISPLAY_SDL
    {"sdl", SDLDisplay::Available, SDLDisplay::Create, "neither DISPLAY nor WAYLAND_DISPLAY is set",
     true},
#endif
    {"headless", HeadlessDisplay::Available, create_headless, "", false},
};

std::mutex sLock;
Display* sDisplay = nullptr;

const Backend* find_backend(const char* name)
{
    for (const Backend& backend : kBackends) {
        if (strcmp(backend.name, name) == 0)
            return &backend;
    }
    return nullptr;
}

Display* start(const Backend& backend, std::string* why)
{
    if (!backend.available()) {
        *why = backend.unavailable;
        return nullptr;
    }
    why->clear();
    Display* display = backend.create(why);
    if (display == nullptr && why->empty())
        *why = std::string("the ") + backend.name + " display did not start";
    return display;
}

std::string backend_names()
{
    std::string names;
    for (const Backend& backend : kBackends)
        names += std::string(names.empty() ? "" : ", ") + backend.name;
    return names;
}

// The display VELVANE_DISPLAY names, else the first with a screen that starts; NULL, with
// the reason, when there is none.
Display* choose(std::string* why)
{
    const char* asked = getenv("VELVANE_DISPLAY");
    if (asked != nullptr && asked[0] != '\0') {
        std::string prefix = std::string("VELVANE_DISPLAY=") + asked;
        const Backend* backend = find_backend(asked);
        if (backend == nullptr) {
            *why = prefix + " names none of this build's displays (" + backend_names() + ")";
            return nullptr;
        }
        Display* display = start(*backend, why);
        if (display == nullptr)
            *why = prefix + ": " + *why;
        return display;
    }
    *why = "this build has no display with a screen";
    for (const Backend& backend : kBackends) {
        if (!backend.automatic)
            continue;
        if (Display* display = start(backend, why))
            return display;
    }
    return nullptr;
}

// Without a display a program would run on unseen and keep its single-launch claim, so
// that every later launch only hands over to it: it ends instead, before it shows anything.
// Other threads may be running, so none of exit()'s teardown runs under them.
[[noreturn]] void refuse(const std::string& why)
{
    fprintf(stderr, "No display: %s (VELVANE_DISPLAY=headless runs without a screen)\n",
            why.c_str());
    fflush(nullptr);
    _exit(1);
}

} // namespace

Display* Display::Default()
{
    std::lock_guard<std::mutex> lock(sLock);
    if (sDisplay == nullptr) {
        std::string why;
        sDisplay = choose(&why);
        if (sDisplay == nullptr)
            refuse(why);
    }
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
    const Backend* backend = name != nullptr ? find_backend(name) : nullptr;
    if (backend == nullptr || !backend->available())
        return false;
    std::string why;
    sDisplay = backend->create(&why);
    if (sDisplay == nullptr)
        fprintf(stderr, "Display %s: %s\n", name, why.c_str());
    return sDisplay != nullptr;
}

} // namespace BPrivate
