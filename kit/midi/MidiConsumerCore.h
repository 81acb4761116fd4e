#pragma once

#include <OS.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <vector>

#include "MidiEvent.h"
#include "MidiHookSink.h"
#include "MidiRing.h"

class BMidiLocalConsumer;

namespace BPrivate {

// The working half of a local consumer: its thread, its queue of in-process events, the ring
// that a service fills from its real-time thread, and the parsers of its Data(). A consumer
// whose hooks are real-time safe may instead get the service's events on the service's own
// thread, at once (see DeliverDirect); its own thread then still serves the rest.
class MidiConsumerCore
{
public:
    // Room for the largest record a service hands over (a full JACK port buffer).
    static constexpr size_t kRingSize = 256 * 1024;

    explicit MidiConsumerCore(BMidiLocalConsumer* owner);
    ~MidiConsumerCore();

    status_t StartThread(const char* name);
    // Ends the thread and waits for it; on the consumer's own thread it only asks it to end
    // and returns false: the thread then deletes the consumer once its hook has returned.
    bool StopThread();

    // In-process delivery from a local producer; any thread.
    void Enqueue(MidiEvent&& event);
    // Service delivery: the ring is written by one (real-time) thread, which then calls
    // Wake(); both are free of locks and allocation.
    MidiRing& Incoming() { return fIncoming; }
    void Wake()
    {
        // Only a consumer that sleeps needs the system call. The consumer stores the flag
        // before it looks at the ring: either it sees the records or this sees it asleep.
        fIncoming.Publish();
        _WakeIfAsleep();
    }

    // Before the consumer is registered.
    void SetRealTimeSafe(bool safe);
    bool RealTimeSafe() const { return fRealTimeSafe.load(std::memory_order_acquire); }
    // A service's thread that delivers directly (inside a MidiDirectScope) hands over one
    // record: Data() runs now, on the calling thread. Only one thread delivers directly.
    void DeliverDirect(bigtime_t time, uint8* data, size_t length);
    // Around a service's run of DeliverDirect() calls (see
    // BMidiLocalConsumer::DirectDeliveryBegins).
    void BeginDirect();
    void EndDirect();

    void SetTimeout(bigtime_t when, void* data);
    // Data()'s parsing: on a thread that delivers directly with the parser kept for it, else
    // with the consumer thread's own. What a service hands over is one event each (a JACK
    // event is a whole message), so no running status carries into it; what producers of this
    // process spray is a stream, whose running status goes on from one call to the next.
    void Parse(const uint8* data, size_t length, bigtime_t time);

private:
    // For what the lock hands over (the consumer looks at the queue under it after it stores
    // the flag): no barrier of the ring's.
    void _WakeIfAsleep()
    {
        if (fSleeping.load())
            sem_post(&fWake);
    }
    static int32 _ThreadEntry(void* data);
    void _Run();
    void _DrainIncoming();
    bool _DeliverNext();
    void _Deliver(MidiEvent& event);
    bool _FireTimeout();
    bigtime_t _NextDeadline();
    void _Sleep();
    void _Wait(bigtime_t until);
    void _ReportDropped();
    static bool _Due(uint32 count, bigtime_t lastReport);
    static uint32 _Taken(uint32& count, bigtime_t& lastReport);

    BMidiLocalConsumer* fOwner;
    thread_id fThread = -1;
    std::atomic<bool> fQuit{false};
    std::atomic<bool> fDeleteOwnerOnExit{false};
    sem_t fWake;
    std::atomic<bool> fSleeping{false};

    std::mutex fLock;             // guards the queue and the timeout
    std::deque<MidiEvent> fQueue; // ordered by due time, then arrival
    uint64 fSequence = 0;
    bigtime_t fTimeoutWhen = B_INFINITE_TIMEOUT;
    void* fTimeoutData = nullptr;

    MidiRing fIncoming;
    // Not zeroed: only the pages that a record reaches become resident, for each consumer.
    std::unique_ptr<uint8[]> fRecord;
    MidiHookSink fSink;
    std::unique_ptr<MidiHookSink> fDirectSink; // made before fRealTimeSafe is first set
    std::atomic<bool> fRealTimeSafe{false};
    bool fInServiceRecord = false; // on the consumer's thread: Data() has a ring's record
    bigtime_t fLastDropReport = 0;
    uint32 fDroppedSinceReport = 0;
    bigtime_t fLastMalformedReport = 0;
    uint32 fMalformedSinceReport = 0;
};

} // namespace BPrivate
