#pragma once

#include <atomic>

#include <MidiLocalConsumer.h>

class TarvoDevice;

// The mixer's input: forwards every event through the device's producer, drops the notes
// of muted channels and records what the window shows.
class TarvoConsumer : public BMidiLocalConsumer
{
public:
    TarvoConsumer(TarvoDevice* device, const char* name);

protected:
    virtual ~TarvoConsumer();

public:
    // Cuts the consumer off from its device: after it returns no hook touches the device
    // again, and none is still running.
    void DetachDevice();

    virtual void Data(uchar* data, size_t length, bool atomic, bigtime_t time);
    virtual void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time);
    virtual void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time);
    virtual void KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time);
    virtual void ControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                               bigtime_t time);
    virtual void ProgramChange(uchar channel, uchar programNumber, bigtime_t time);
    virtual void ChannelPressure(uchar channel, uchar pressure, bigtime_t time);
    virtual void PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time);
    virtual void SystemExclusive(void* data, size_t length, bigtime_t time);
    virtual void SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time);
    virtual void SystemRealTime(uchar status, bigtime_t time);
    virtual void TempoChange(int32 beatsPerMinute, bigtime_t time);
    virtual void AllNotesOff(bool justChannel, bigtime_t time);
    virtual void Timeout(void* data);

private:
    class DeviceAccess;

    bool IsReset(const uchar* data, size_t length) const;
    void PostChannel(int8 channel);
    void PostMaster(int8 value);
    void Saw(TarvoDevice* device, uint32 strips);
    void SawChannel(TarvoDevice* device, uchar channel);

    void Missed(uint32 bit);

    TarvoDevice* fDevice;
    // Notifications the window's full queue refused, retried from Timeout() so that the
    // window still comes to show the last value (bits 0..15 channels, 16 the master).
    uint32 fMissed = 0;
    int8 fMissedMaster = 0;
    std::atomic<int32> fHooksRunning;
    std::atomic<bool> fDetached;
};
