#pragma once

#include <OS.h>

#include <cstdio>
#include <string>

// Everything the process writes to its standard error while the tap lives, readable at any
// moment: the lines under test come from other threads at times of their own, and a capture
// that is ended and begun again to look at them would let one through in between.
class StderrTap
{
public:
    StderrTap();
    ~StderrTap();
    StderrTap(const StderrTap&) = delete;
    StderrTap& operator=(const StderrTap&) = delete;

    std::string Text() const;
    // Whether the text came within the patience.
    bool WaitFor(const std::string& text, bigtime_t patience = 4000000) const;

private:
    FILE* fFile = nullptr;
    int fSaved = -1;
};
