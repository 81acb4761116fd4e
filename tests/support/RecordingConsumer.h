#pragma once

#include <atomic>

#include <MidiLocalConsumer.h>

#include "Waitable.h"

namespace midi_test {

// Writes down every hook it gets, as text, in order: "NoteOn 2 60 100 @1234".
class RecordingConsumer : public BMidiLocalConsumer
{
public:
    explicit RecordingConsumer(const char* name = NULL, std::atomic<bool>* deleted = NULL)
        : BMidiLocalConsumer(name), fDeleted(deleted)
    {
    }
    // Without the times ("NoteOn 2 60 100"), for tests that compare what arrived and in which
    // order, not when.
    void LeaveOutTimes() { fTimes = false; }

    void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time) override;
    void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override;
    void KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time) override;
    void ControlChange(uchar channel, uchar number, uchar value, bigtime_t time) override;
    void ProgramChange(uchar channel, uchar program, bigtime_t time) override;
    void ChannelPressure(uchar channel, uchar pressure, bigtime_t time) override;
    void PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time) override;
    void SystemExclusive(void* data, size_t length, bigtime_t time) override;
    void SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time) override;
    void SystemRealTime(uchar status, bigtime_t time) override;
    void TempoChange(int32 bpm, bigtime_t time) override;
    void AllNotesOff(bool justChannel, bigtime_t time) override;
    void Timeout(void* data) override;

    Waitable fEvents;

protected:
    ~RecordingConsumer() override
    {
        if (fDeleted != NULL)
            *fDeleted = true;
    }

private:
    void _Add(const char* format, bigtime_t time, ...);
    std::atomic<bool>* fDeleted;
    bool fTimes = true;
};

} // namespace midi_test
