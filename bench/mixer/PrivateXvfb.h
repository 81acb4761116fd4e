#pragma once

#include <sys/types.h>

#include <string>

// An Xvfb server of this benchmark's own: it picks a free display number itself
// (-displayfd), listens on no TCP port, and ends with this object, with the benchmark
// (SIGINT, SIGTERM, exit) and, through the parent-death signal, even when the benchmark is
// killed.
class PrivateXvfb
{
public:
    PrivateXvfb() = default;
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // Starts the server with a screen of the given size; false when it did not come up
    // within a few seconds (Xvfb missing, no free display).
    bool Start(int width = 1280, int height = 1024);
    void Stop();

    // ":<n>", for DISPLAY.
    const std::string& Name() const { return fName; }

private:
    pid_t fPid = -1;
    std::string fName;
};
