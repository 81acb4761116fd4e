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
#include <X11/Xproto.h>

namespace BPrivate {

namespace {

constexpr bigtime_t kQuitGrace = 5000000;

std::atomic<bool> sLost{false};
XErrorHandler sPreviousErrorHandler = nullptr;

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

// Every other error goes where it went before: SDL's handler, then Xlib's.
int on_x_error(::Display* display, XErrorEvent* error)
{
    if (x_error_is_harmless(error->error_code, error->request_code))
        return 0;
    return sPreviousErrorHandler != nullptr ? sPreviousErrorHandler(display, error) : 0;
}

} // namespace

void guard_x_connection()
{
    XSetIOErrorHandler(on_x_connection_lost);
    sPreviousErrorHandler = XSetErrorHandler(on_x_error);
}

bool x_error_is_harmless(int errorCode, int requestCode)
{
    return errorCode == BadWindow && requestCode == X_SendEvent;
}

bool x_connection_lost()
{
    return sLost.load();
}

} // namespace BPrivate
