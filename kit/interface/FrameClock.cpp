#include "FrameClock.h"

#include <thread>

#include <Message.h>
#include <OS.h>

namespace BPrivate {

namespace {

// A tick that finds its looper's port full is tried again this much later.
constexpr bigtime_t kRetryDelay = 1000;

} // namespace

FrameClock& FrameClock::Default()
{
    // Never destroyed: windows may schedule ticks until the very end of the process.
    static FrameClock* sClock = new FrameClock;
    return *sClock;
}

FrameClock::FrameClock()
{
    std::thread([this] { _Run(); }).detach();
}

void FrameClock::Schedule(const BMessenger& target, uint32 what, bigtime_t when)
{
    std::lock_guard<std::mutex> guard(fLock);
    fTicks.emplace(when, Tick{target, what});
    fChanged.notify_one();
}

void FrameClock::_Run()
{
    std::unique_lock<std::mutex> guard(fLock);
    while (true) {
        if (fTicks.empty()) {
            fChanged.wait(guard);
            continue;
        }
        auto next = fTicks.begin();
        bigtime_t wait = next->first - system_time();
        if (wait > 0) {
            fChanged.wait_for(guard, std::chrono::microseconds(wait));
            continue;
        }
        Tick tick = next->second;
        fTicks.erase(next);
        guard.unlock();
        BMessage message(tick.what);
        status_t status = tick.target.SendMessage(&message, static_cast<BHandler*>(nullptr), 0);
        guard.lock();
        // A busy window still gets its frame; a window that is gone gets nothing.
        if (status == B_WOULD_BLOCK)
            fTicks.emplace(system_time() + kRetryDelay, tick);
    }
}

} // namespace BPrivate
