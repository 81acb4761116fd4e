#include "XConnectionGuard.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <AppDefs.h>
#include <Application.h>
#include <OS.h>

// Last: Xlib's macros (Status, None, Bool...) must not meet the kit's headers.
#include <X11/Xlib.h>

namespace BPrivate {

namespace {

constexpr bigtime_t kQuitGrace = 5000000;

std::atomic<bool> sLost{false};

// Called from exit() once the application has quit: what it printed is written out, and
// none of exit()'s teardown runs under the display thread, which still waits in the handler.
void exit_with_lost_connection()
{
    std::fflush(nullptr);
    _exit(1);
}

// Xlib calls it on the thread that found the connection gone, and exits if it returns: it
// never returns. That thread (the display's) stays here while the others quit.
int on_x_connection_lost(::Display* display)
{
    if (!sLost.exchange(true)) {
        const char* name = display != nullptr ? DisplayString(display) : nullptr;
        std::fprintf(stderr, "X connection to %s broken (the X server went away); quitting\n",
                     name != nullptr ? name : "the display");
        // Runs first when the application's normal end reaches exit(): the status is 1,
        // and nothing is torn down under this thread's feet.
        std::atexit(exit_with_lost_connection);
        if (be_app != nullptr)
            be_app_messenger.SendMessage(B_QUIT_REQUESTED);
        else
            _exit(1);
    }
    snooze(kQuitGrace);
    _exit(1);
}

} // namespace

void guard_x_connection()
{
    XSetIOErrorHandler(on_x_connection_lost);
}

bool x_connection_lost()
{
    return sLost.load();
}

} // namespace BPrivate
