#include "TarvoNotifierThread.h"

#include <FrameClock.h>
#include <OS.h>

#include <algorithm>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "TarvoNotifier.h"

namespace {

// A message the window's full queue refused is tried again no sooner than this.
constexpr bigtime_t kRetryDelay = 1000;

struct Shared
{
    // Adding and removing notifiers, and starting and ending the thread.
    std::mutex membersLock;
    // The notifiers and their drains: a notifier being removed is drained under it too.
    std::mutex drainLock;
    std::vector<TarvoNotifier*> notifiers;
    std::counting_semaphore<> wake{0};
    bool quit = false;
    std::thread thread;
};

// Never destroyed: a notifier of a static object may still go at exit.
Shared& shared()
{
    static Shared* sShared = new Shared;
    return *sShared;
}

} // namespace

void TarvoNotifierThread::_Run()
{
    Shared& s = shared();
    bool refused = false;
    bigtime_t lastDrain = 0;
    for (;;) {
        if (!refused)
            s.wake.acquire();
        // At most one batch a frame: a window shows no more often, and what comes meanwhile
        // coalesces in the notifiers instead of waking the windows for every event.
        bigtime_t due = lastDrain + BPrivate::FrameClock::kFrameInterval;
        if (refused)
            due = std::max(due, system_time() + kRetryDelay);
        snooze_until(due, B_SYSTEM_TIMEBASE);
        // Whatever woke the thread meanwhile is seen now.
        while (s.wake.try_acquire()) {
        }
        lastDrain = system_time();
        std::lock_guard<std::mutex> guard(s.drainLock);
        if (s.quit)
            return;
        refused = false;
        for (TarvoNotifier* notifier : s.notifiers)
            refused |= notifier->_Drain();
    }
}

void TarvoNotifierThread::Add(TarvoNotifier* notifier)
{
    Shared& s = shared();
    std::lock_guard<std::mutex> members(s.membersLock);
    bool first;
    {
        std::lock_guard<std::mutex> guard(s.drainLock);
        first = s.notifiers.empty();
        s.notifiers.push_back(notifier);
        s.quit = false;
    }
    if (first)
        s.thread = std::thread(_Run);
}

void TarvoNotifierThread::Remove(TarvoNotifier* notifier)
{
    Shared& s = shared();
    std::lock_guard<std::mutex> members(s.membersLock);
    bool last;
    {
        std::lock_guard<std::mutex> guard(s.drainLock);
        auto found = std::find(s.notifiers.begin(), s.notifiers.end(), notifier);
        if (found == s.notifiers.end())
            return;
        // What the hooks handed over goes out (or is refused) before the window can go.
        notifier->_Drain();
        s.notifiers.erase(found);
        last = s.notifiers.empty();
        s.quit = last;
    }
    if (last) {
        s.wake.release();
        s.thread.join();
        // Wake-ups meant for the notifiers that are gone would only wake the next thread.
        while (s.wake.try_acquire()) {
        }
    }
}

void TarvoNotifierThread::Wake()
{
    shared().wake.release();
}
