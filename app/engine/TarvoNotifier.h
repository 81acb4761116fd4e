#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <functional>

#include "TarvoMixerMessages.h"

// The hand-over of the mixer's notifications from the thread that runs the consumer's hooks,
// which may be a real-time one, to a thread of normal priority that posts them to the window
// (one thread for every window of the process, TarvoNotifierThread).
// Taking a notification is wait-free and never allocates: it sets the channel's bit (the
// master's value is kept beside its bit). The thread drains the bits at most once per frame
// of the display, so a stream coalesces into at most seventeen messages a frame, and since
// the window reads the table when a channel's message arrives, the last value of every
// channel and of the master always reaches it. A message the window's full queue refuses is
// tried again a moment later. Master Volume's trace lines follow their notifications from
// the same thread, after them.
class TarvoNotifier
{
public:
    static constexpr int8 kMasterChannel = ::kMasterChannel;
    // Room for the Master Volume messages of a full JACK port buffer, which a single cycle
    // may hand over before the thread drains: JACK's MIDI port buffer is 32 KiB whatever the
    // period (8192 samples of float), and after its 36-byte header each 8-byte message
    // takes 20 bytes (a 12-byte event record and its data), the last one needing its data
    // alone: (32768 - 36 - 12 - 8) / 20 + 1 = 1636 messages.
    static constexpr uint32 kTracesPerPortBuffer = (32768 - 36 - 12 - 8) / 20 + 1;
    static constexpr uint32 kTraceSlots = 2048; // a power of two
    static_assert(kTraceSlots >= kTracesPerPortBuffer && (kTraceSlots & (kTraceSlots - 1)) == 0);

    // Posts one notification (channel 0..15 or kMasterChannel with its value); false when the
    // window refused it for now.
    typedef std::function<bool(int8 channel, int8 value)> Poster;
    typedef std::function<void(uint8 device, uint8 lsb, uint8 msb)> Tracer;
    // Wakes the window to look at what the hooks marked (see Activity()).
    typedef std::function<void()> Waker;

    TarvoNotifier(Poster poster, Tracer tracer, Waker waker = nullptr);
    ~TarvoNotifier();

    // Once what was taken is posted or refused, posts nothing more; no call follows.
    void Stop();

    // Real-time safe, from any thread.
    void Channel(int8 channel);
    void Master(int8 value);
    // Hands over a Master Volume trace line; a queue that is full (more than a full JACK
    // port buffer of them waiting) counts it as lost and says so in a line of its own.
    void MasterVolume(uint8 device, uint8 lsb, uint8 msb);
    // The window is to be woken once (it asks again when it needs to).
    void Activity();

private:
    friend class TarvoNotifierThread;

    static constexpr uint32 kMasterBit = 1u << 16;
    static constexpr uint32 kActivityBit = 1u << 17;

    struct TraceSlot
    {
        std::atomic<uint32> sequence{0};
        uint32 value = 0;
    };

    void _Set(uint32 bits);
    // On the draining thread: posts what is pending; true while the window refuses some.
    bool _Drain();
    uint32 _Post(uint32 bits);
    void _Trace();

    Poster fPoster;
    Tracer fTracer;
    Waker fWaker;
    std::atomic<uint32> fPending{0};
    std::atomic<int8> fMasterValue{0};
    std::atomic<bool> fStopped{false};
    uint32 fRefused = 0; // the draining thread's

    // A bounded queue of trace records, for any number of writers and the one reader.
    TraceSlot fTraces[kTraceSlots];
    std::atomic<uint32> fTraceTail{0};
    uint32 fTraceHead = 0;
    std::atomic<uint32> fTracesLost{0};
};
