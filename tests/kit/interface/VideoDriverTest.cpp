#include <gtest/gtest.h>

#include <sdl/SDLVideoDriver.h>

namespace {

bool usable(std::string*)
{
    return true;
}

bool seatless(std::string* missing)
{
    *missing = "wl_seat";
    return false;
}

struct DriverCase
{
    const char* requested;
    const char* xDisplay;
    bool wayland;
    bool (*probe)(std::string*);
    const char* driver;
    bool noted;
    bool usable;
};

// Wayland asked for (or the only server there) goes to X11 where an X display is reachable,
// natively where the compositor can serve SDL, and nowhere (cleanly) where it cannot.
const DriverCase kCases[] = {
    {"wayland", ":5", true, usable, "x11", true, true},
    {"Wayland,x11", ":5", true, usable, "x11", true, true},
    {"wayland", "", true, usable, "", false, true},
    {"wayland", "", true, seatless, "", true, false},
    {"", "", true, seatless, "", true, false},
    {"", "", true, usable, "", false, true},
    {"", ":5", true, seatless, "", false, true},
    {"x11", ":5", true, seatless, "", false, true},
    {"dummy", "", false, seatless, "", false, true},
    {"", ":0", false, seatless, "", false, true},
};

} // namespace

TEST(SDLVideoDriver, WaylandFallsBackToXOrFailsCleanly)
{
    for (const DriverCase& test : kCases) {
        BPrivate::VideoEnvironment environment;
        environment.requested = test.requested;
        environment.xDisplay = test.xDisplay;
        environment.wayland = test.wayland;
        BPrivate::VideoDriverChoice choice =
            BPrivate::SDLVideoDriver::Choose(environment, test.probe);
        std::string what = std::string(test.requested) + " / " + test.xDisplay;
        EXPECT_EQ(choice.driver, test.driver) << what;
        EXPECT_EQ(!choice.note.empty(), test.noted) << what << ": " << choice.note;
        EXPECT_EQ(choice.usable, test.usable) << what;
    }
    // The line names what the compositor lacks.
    BPrivate::VideoEnvironment bare;
    bare.requested = "wayland";
    bare.wayland = true;
    EXPECT_NE(BPrivate::SDLVideoDriver::Choose(bare, seatless).note.find("wl_seat"),
              std::string::npos);
}
