#pragma once

#include <vector>

#include <Point.h>
#include <String.h>

// What a session keeps of the application besides each window's mixes: whether the windows
// are shown, and where each window stands. A small text, like a mix:
//
//   velvane-session 1
//   gui shown            (or hidden)
//   window 100 120       (left, top: one line per window, in order)
class TarvoSessionState
{
public:
    BString Flatten() const;
    // On failure `error` says what and on which line, and the state is left as it was.
    status_t Unflatten(const char* text, BString* error);

    bool fShown = false;
    std::vector<BPoint> fWindows;
};
