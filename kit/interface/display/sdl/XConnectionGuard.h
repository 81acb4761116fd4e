#pragma once

namespace BPrivate {

// Turns the loss of the X server (a logout, a crashed server) into an orderly quit. Xlib's
// own handler calls exit() on the thread that noticed, while every other thread still runs
// and uses what exit() destroys. Instead the application is asked to quit, one line says
// why, and the process ends with status 1 once the application has finished (or, should it
// not finish, a few seconds later). Call it once, on the display thread, after X is open.
// It also lets the one harmless protocol error below pass, which Xlib's own handler would
// answer by exit(), as it does every error.
void guard_x_connection();
// SDL 2.26 wakes its event wait from another thread (an SDL_PushEvent) with a ClientMessage
// sent to one of its windows; when the display thread has just destroyed that window, the
// server answers BadWindow to the XSendEvent. The wait is over by then: nothing is lost.
bool x_error_is_harmless(int errorCode, int requestCode);
// True once the connection is lost: from then on nothing may call into X (or into SDL
// calls that do, such as SDL_PushEvent), or it would stop in the handler too.
bool x_connection_lost();

} // namespace BPrivate
