#include "TarvoNoteLedger.h"

#include <bit>

namespace {

uint64 Bit(uchar note)
{
    return uint64(1) << (note & 63);
}

} // namespace

TarvoNoteLedger::TarvoNoteLedger()
{
    AllOff();
}

void TarvoNoteLedger::NoteOn(uchar channel, uchar note)
{
    fHeld[channel & 0x0F][(note >> 6) & 1].fetch_or(Bit(note), std::memory_order_relaxed);
}

void TarvoNoteLedger::NoteOff(uchar channel, uchar note)
{
    fHeld[channel & 0x0F][(note >> 6) & 1].fetch_and(~Bit(note), std::memory_order_relaxed);
}

void TarvoNoteLedger::ChannelOff(uchar channel)
{
    for (std::atomic<uint64>& half : fHeld[channel & 0x0F])
        half.store(0, std::memory_order_relaxed);
}

void TarvoNoteLedger::AllOff()
{
    for (uchar channel = 0; channel < 16; channel++)
        ChannelOff(channel);
}

bool TarvoNoteLedger::IsHeld(uchar channel, uchar note) const
{
    return (fHeld[channel & 0x0F][(note >> 6) & 1].load(std::memory_order_relaxed) & Bit(note)) !=
           0;
}

int32 TarvoNoteLedger::CountHeld() const
{
    int32 count = 0;
    for (const auto& channel : fHeld) {
        for (const std::atomic<uint64>& half : channel)
            count += std::popcount(half.load(std::memory_order_relaxed));
    }
    return count;
}

void TarvoNoteLedger::Take(uchar channel, uint64 held[2])
{
    for (int32 half = 0; half < 2; half++)
        held[half] = fHeld[channel & 0x0F][half].exchange(0, std::memory_order_relaxed);
}
