#include <gtest/gtest.h>

#include <sdl/XConnectionGuard.h>

// Last: Xlib's macros must not meet the kit's headers.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

// A wake-up sent to a window the display thread has just destroyed is all that passes;
// every other protocol error still ends the program, as Xlib's handler has it.
TEST(XConnectionGuard, OnlyAWakeUpToAGoneWindowIsLetPass)
{
    struct Case
    {
        int error;
        int request;
        bool harmless;
    };
    for (const Case& c :
         {Case{BadWindow, X_SendEvent, true}, Case{BadWindow, X_ChangeProperty, false},
          Case{BadWindow, X_MapWindow, false}, Case{BadValue, X_SendEvent, false},
          Case{BadAccess, X_SendEvent, false}}) {
        EXPECT_EQ(BPrivate::x_error_is_harmless(c.error, c.request), c.harmless)
            << "error " << c.error << ", request " << c.request;
    }
}
