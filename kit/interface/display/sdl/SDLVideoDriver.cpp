#include "SDLVideoDriver.h"

#include <cctype>
#include <cstdlib>
#include <set>

#ifdef KIT_WAYLAND_PROBE
#include <wayland-client.h>
#endif

namespace BPrivate {

namespace {

std::string variable(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// SDL_VIDEODRIVER may list several drivers, tried in order; the first is the one wanted.
std::string first_driver(const std::string& list)
{
    std::string first = list.substr(0, list.find(','));
    for (char& c : first)
        c = char(tolower(static_cast<unsigned char>(c)));
    return first;
}

} // namespace

VideoEnvironment SDLVideoDriver::Environment()
{
    VideoEnvironment environment;
    environment.requested = variable("SDL_VIDEODRIVER");
    environment.xDisplay = variable("DISPLAY");
    environment.wayland = !variable("WAYLAND_DISPLAY").empty();
    return environment;
}

VideoDriverChoice SDLVideoDriver::Choose(const VideoEnvironment& environment,
                                         bool (*waylandUsable)(std::string* missing))
{
    VideoDriverChoice choice;
    std::string requested = first_driver(environment.requested);
    // SDL itself prefers X11 when both are there.
    bool usesWayland = requested == "wayland" ||
                       (requested.empty() && environment.wayland && environment.xDisplay.empty());
    if (!usesWayland)
        return choice;
    if (!environment.xDisplay.empty()) {
        choice.driver = "x11";
        choice.note = "SDL_VIDEODRIVER=wayland: SDL's Wayland windows cannot place menus; "
                      "using X11 on DISPLAY=" +
                      environment.xDisplay + " (XWayland) instead";
        return choice;
    }
    std::string missing;
    if (waylandUsable != nullptr && !waylandUsable(&missing)) {
        choice.usable = false;
        choice.note = "the Wayland compositor offers no " + missing +
                      ", which SDL needs, and no X display is set";
    }
    return choice;
}

#ifdef KIT_WAYLAND_PROBE

namespace {

void add_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    static_cast<std::set<std::string>*>(data)->insert(interface);
}

void remove_global(void*, wl_registry*, uint32_t) {}

} // namespace

bool SDLVideoDriver::WaylandUsable(std::string* missing)
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        *missing = "connection";
        return false;
    }
    std::set<std::string> globals;
    static const wl_registry_listener kListener = {add_global, remove_global};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &globals);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    for (const char* needed : {"wl_compositor", "wl_shm", "xdg_wm_base", "wl_seat"}) {
        if (globals.count(needed) == 0) {
            *missing = needed;
            return false;
        }
    }
    return true;
}

#else

bool SDLVideoDriver::WaylandUsable(std::string* missing)
{
    return true;
}

#endif

} // namespace BPrivate
