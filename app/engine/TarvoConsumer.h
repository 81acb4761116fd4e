#pragma once

#include <atomic>

#include <MidiLocalConsumer.h>

#include "TarvoNotifier.h"

class TarvoDevice;
class TarvoProducer;

// The mixer's input: forwards every event through the device's producer, drops the notes
// of muted channels and records what the window shows. Its hooks are real-time safe (atomics,
// the producer's spray, the notifier), so a service may run them on its real-time thread.
// The kit parses the bytes once and calls one hook per event; each hook looks at the device
// once.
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
    // Returns once the hooks running when it was called have ended (any thread but a hook's).
    void WaitForRunningHooks();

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

protected:
    // A service's batch of events on its thread: the device is looked at once for all of them,
    // and the strips they light are marked once, at the end.
    virtual void DirectDeliveryBegins();
    virtual void DirectDeliveryEnds();

private:
    class DeviceAccess;

    // Counts a hook (or a batch) in and looks at the device: null once cut off.
    void Enter(TarvoDevice** device, TarvoProducer** producer);
    void Leave();

    // Forwards an event that changes nothing but the strips' lights (`strips`, as
    // TarvoActivity::Mark() takes them).
    template <typename Spray> void Pass(uint32 strips, Spray spray);
    bool IsReset(const uchar* data, size_t length) const;
    void Saw(TarvoDevice& device, uint32 strips);
    void SawChannel(TarvoDevice& device, uchar channel);
    // On the notifier's thread.
    bool Post(int8 channel, int8 value);
    void WakeForActivity();

    TarvoDevice* fDevice;
    std::atomic<int32> fHooksRunning;
    std::atomic<bool> fDetached;
    TarvoNotifier fNotifier;
    // The batch under way on the service's thread (that thread's own).
    TarvoDevice* fBatchDevice = nullptr;
    TarvoProducer* fBatchProducer = nullptr;
    uint32 fBatchStrips = 0;
};
