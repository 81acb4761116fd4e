#pragma once

#include <SupportDefs.h>

class TarvoNotifier;

// The one thread of the process that drains every mixer window's notifier: each window would
// otherwise keep a thread of its own that sleeps nearly all of the time. It exists while at
// least one notifier does, and drains all of them at most once per frame of the display;
// while one of them has messages its window refused, it comes back a moment later.
class TarvoNotifierThread
{
public:
    // The thread drains `notifier` from now on (it starts with the first one).
    static void Add(TarvoNotifier* notifier);
    // Drains `notifier` a last time and forgets it: once it returns, the thread calls
    // nothing of it any more (it ends with the last one).
    static void Remove(TarvoNotifier* notifier);
    // Real-time safe, from any thread: something is waiting to be drained.
    static void Wake();

private:
    static void _Run();
};
