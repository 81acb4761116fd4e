#pragma once

#include <atomic>

#include <SupportDefs.h>

// The notes sounding downstream: set by a Note On that the mixer passed on, cleared by its
// Note Off (or a Note On with velocity 0) and by the messages that end every note of a
// channel. The consumer's thread writes it while the event passes, so every operation is a
// single atomic read-modify-write: no lock, no allocation, safe inside a real-time cycle.
class TarvoNoteLedger
{
public:
    TarvoNoteLedger();

    void NoteOn(uchar channel, uchar note);
    void NoteOff(uchar channel, uchar note);
    void ChannelOff(uchar channel);
    void AllOff();

    bool IsHeld(uchar channel, uchar note) const;
    int32 CountHeld() const;
    // Empties the channel's record and gives the notes it held as 128 bits (note n is bit
    // n % 64 of held[n / 64]).
    void Take(uchar channel, uint64 held[2]);

private:
    std::atomic<uint64> fHeld[16][2];
};
