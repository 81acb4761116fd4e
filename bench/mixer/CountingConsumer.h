#pragma once

#include <atomic>

#include <MidiLocalConsumer.h>
#include <OS.h>

// Counts the events that reach it and remembers when the last one came; nothing else, so
// that it costs the chain as little as possible.
class CountingConsumer : public BMidiLocalConsumer
{
public:
    explicit CountingConsumer(const char* name) : BMidiLocalConsumer(name) {}

    void ControlChange(uchar, uchar, uchar, bigtime_t) override { Record(); }
    void NoteOn(uchar, uchar, uchar, bigtime_t) override { Record(); }
    void NoteOff(uchar, uchar, uchar, bigtime_t) override { Record(); }

    int64 Count() const { return fCount.load(std::memory_order_acquire); }
    bigtime_t Last() const { return fLast.load(std::memory_order_relaxed); }
    // Waits until `count` events have arrived; false after `timeout`.
    bool WaitFor(int64 count, bigtime_t timeout) const
    {
        bigtime_t deadline = system_time() + timeout;
        while (Count() < count) {
            if (system_time() > deadline)
                return false;
            snooze(200);
        }
        return true;
    }

private:
    void Record()
    {
        fLast.store(system_time(), std::memory_order_relaxed);
        fCount.fetch_add(1, std::memory_order_release);
    }

    std::atomic<int64> fCount{0};
    std::atomic<bigtime_t> fLast{0};
};
