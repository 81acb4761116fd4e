#pragma once

#include <string>

namespace BPrivate {

// Which of SDL's video drivers the SDL display asks for. SDL 2's Wayland windows cannot be
// placed, so menus (windows of their own beside their window) would open anywhere; and SDL
// crashes on a compositor without an input seat. Where an X server is reachable (XWayland
// in a Wayland session) it is therefore used instead, with one line saying so; without one,
// Wayland is used natively if the compositor offers what SDL needs, else not at all.
struct VideoEnvironment
{
    std::string requested; // SDL_VIDEODRIVER
    std::string xDisplay;  // DISPLAY
    bool wayland = false;  // WAYLAND_DISPLAY is set
};

struct VideoDriverChoice
{
    // The driver to insist on; empty: SDL's own choice.
    std::string driver;
    // The line to print, or empty.
    std::string note;
    // False when no driver can work: the display is not to be started.
    bool usable = true;
};

class SDLVideoDriver
{
public:
    static VideoEnvironment Environment();
    // `waylandUsable` tells whether the compositor has what SDL needs (naming what it
    // lacks); asked only when SDL would use Wayland.
    static VideoDriverChoice Choose(const VideoEnvironment& environment,
                                    bool (*waylandUsable)(std::string* missing));
    // Asks the Wayland compositor for its globals: a compositor, shared memory, the shell
    // and an input seat.
    static bool WaylandUsable(std::string* missing);
};

} // namespace BPrivate
