#include "TarvoNotifier.h"

#include <cstdio>

#include "TarvoNotifierThread.h"

TarvoNotifier::TarvoNotifier(Poster poster, Tracer tracer, Waker waker)
    : fPoster(std::move(poster)), fTracer(std::move(tracer)), fWaker(std::move(waker))
{
    for (uint32 i = 0; i < kTraceSlots; i++)
        fTraces[i].sequence.store(i, std::memory_order_relaxed);
    TarvoNotifierThread::Add(this);
}

TarvoNotifier::~TarvoNotifier()
{
    Stop();
}

void TarvoNotifier::Stop()
{
    if (!fStopped.exchange(true))
        TarvoNotifierThread::Remove(this);
}

void TarvoNotifier::Channel(int8 channel)
{
    _Set(1u << (channel & 0x0F));
}

void TarvoNotifier::Master(int8 value)
{
    fMasterValue.store(value);
    _Set(kMasterBit);
}

void TarvoNotifier::Activity()
{
    _Set(kActivityBit);
}

void TarvoNotifier::MasterVolume(uint8 device, uint8 lsb, uint8 msb)
{
    uint32 position = fTraceTail.load(std::memory_order_relaxed);
    for (;;) {
        TraceSlot& slot = fTraces[position % kTraceSlots];
        int32 lag = static_cast<int32>(slot.sequence.load(std::memory_order_acquire) - position);
        if (lag < 0) {
            fTracesLost.fetch_add(1, std::memory_order_relaxed); // the reader is far behind
            return;
        }
        if (lag > 0) {
            position = fTraceTail.load(std::memory_order_relaxed);
        } else if (fTraceTail.compare_exchange_weak(position, position + 1,
                                                    std::memory_order_relaxed)) {
            slot.value = (uint32(device) << 16) | (uint32(lsb) << 8) | msb;
            slot.sequence.store(position + 1, std::memory_order_release);
            break;
        }
    }
    TarvoNotifierThread::Wake();
}

void TarvoNotifier::_Set(uint32 bits)
{
    // Only the first bit of a burst wakes the thread: the semaphore's count stays small.
    if (fPending.fetch_or(bits) == 0)
        TarvoNotifierThread::Wake();
}

bool TarvoNotifier::_Drain()
{
    fRefused = _Post(fPending.exchange(0) | fRefused);
    _Trace();
    return fRefused != 0;
}

// In the order the window is told of a reset: the channels upwards, then the master.
uint32 TarvoNotifier::_Post(uint32 bits)
{
    uint32 refused = 0;
    for (int8 channel = 0; channel < 16; channel++) {
        if ((bits & (1u << channel)) != 0 && !fPoster(channel, 0))
            refused |= 1u << channel;
    }
    if ((bits & kMasterBit) != 0) {
        // A newer value that arrives meanwhile sets the bit again and follows.
        if (!fPoster(kMasterChannel, fMasterValue.load()))
            refused |= kMasterBit;
    }
    // The waker deals with a refusal itself: the window's next look asks again.
    if ((bits & kActivityBit) != 0 && fWaker)
        fWaker();
    return refused;
}

void TarvoNotifier::_Trace()
{
    for (;;) {
        TraceSlot& slot = fTraces[fTraceHead % kTraceSlots];
        if (slot.sequence.load(std::memory_order_acquire) != fTraceHead + 1)
            break;
        uint32 value = slot.value;
        slot.sequence.store(fTraceHead + kTraceSlots, std::memory_order_release);
        fTraceHead++;
        fTracer(value >> 16, (value >> 8) & 0xFF, value & 0xFF);
    }
    if (uint32 lost = fTracesLost.exchange(0, std::memory_order_relaxed))
        fprintf(stderr, "Master Volume: %u more messages came too fast to be traced\n", lost);
}
