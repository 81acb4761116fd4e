#pragma once

#include <condition_variable>
#include <map>
#include <mutex>

#include <Messenger.h>
#include <SupportDefs.h>

namespace BPrivate {

// Sends a message to a looper at a given time: how a window that changes faster than the
// screen refreshes draws the changes of a whole frame at once. One thread serves the whole
// process; it lives until the process ends.
class FrameClock
{
public:
    // The time between two refreshes of the screen, as far as the kit knows it: windows
    // present at most one frame in that time, and what feeds them needs to come no faster.
    static constexpr bigtime_t kFrameInterval = 16666;

    static FrameClock& Default();

    void Schedule(const BMessenger& target, uint32 what, bigtime_t when);

private:
    FrameClock();
    void _Run();

    struct Tick
    {
        BMessenger target;
        uint32 what;
    };

    std::mutex fLock;
    std::condition_variable fChanged;
    std::multimap<bigtime_t, Tick> fTicks;
};

} // namespace BPrivate
