#pragma once

#include <atomic>

#include <SupportDefs.h>

// Which strips carried events since the window last looked: bits 0..15 the channels, then
// System Exclusive and the other system messages. The consumer marks on its thread with one
// atomic operation and asks for a wake-up only when the window is not already watching, so a
// flood costs the window no more messages than a trickle; the window then polls at its own
// pace until everything is quiet, and rests.
class TarvoActivity
{
public:
    static constexpr uint32 kSystemExclusive = 1u << 16;
    static constexpr uint32 kSystem = 1u << 17;

    // The consumer's side: true when the window must be woken to look.
    bool Mark(uint32 strips);
    // The wake-up could not be delivered: the next mark asks again.
    void WakeFailed();

    // The window's side: what was marked since the last call.
    uint32 Take();
    // The window stops watching; false (and it watches on) when marks came meanwhile.
    bool Rest();

private:
    std::atomic<uint32> fMarked{0};
    std::atomic<bool> fWatched{false};
};
