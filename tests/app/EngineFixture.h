#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <Looper.h>
#include <Message.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>

#include "TarvoDevice.h"

// One 'nyan' notification as the window receives it.
struct Notification
{
    int8 channel;
    bool hasValue;
    int8 value;
    bool operator==(const Notification&) const = default;
};

// Collects the mixer's notifications, as the window would receive them.
class NotificationCollector : public BLooper
{
public:
    explicit NotificationCollector(int32 capacity = 200);
    void MessageReceived(BMessage* message) override;
    // Waits (up to a generous watchdog) until `count` notifications arrived.
    std::vector<Notification> WaitFor(size_t count);
    std::vector<Notification> Taken();

private:
    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<Notification> fNotifications;
};

// Records every event that reaches it as a line of text, in arrival order.
class EventCollector : public BMidiLocalConsumer
{
public:
    EventCollector();
    std::vector<std::string> WaitFor(size_t count);
    // What arrives up to the event `marker` (without it), or until nothing more comes.
    std::vector<std::string> Until(const std::string& marker);
    std::vector<std::string> Taken();

    void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time) override;
    void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override;
    void KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time) override;
    void ControlChange(uchar channel, uchar controller, uchar value, bigtime_t time) override;
    void ProgramChange(uchar channel, uchar program, bigtime_t time) override;
    void ChannelPressure(uchar channel, uchar pressure, bigtime_t time) override;
    void PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time) override;
    void SystemExclusive(void* data, size_t length, bigtime_t time) override;
    void SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time) override;
    void SystemRealTime(uchar status, bigtime_t time) override;
    void TempoChange(int32 beatsPerMinute, bigtime_t time) override;

    bigtime_t LastTime() const { return fLastTime; }

private:
    void Record(const std::string& line, bigtime_t time);

    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<std::string> fEvents;
    bigtime_t fLastTime = 0;
};

// A device wired between a feeding producer and a collecting consumer, on the in-process
// MIDI service.
class EngineFixture
{
public:
    explicit EngineFixture(int32 targetCapacity = 200);
    ~EngineFixture();

    // Sends the bytes into the mixer's input and waits until `expected` events came out.
    std::vector<std::string> Pass(std::vector<uchar> bytes, size_t expected);
    // Sends events that must not come out, then a marker that must, and returns what came
    // out before the marker.
    std::vector<std::string> PassExpectingDrop(std::vector<uchar> bytes);

    NotificationCollector* fTarget;
    TarvoDevice* fDevice;
    BMidiLocalProducer* fFeed;
    EventCollector* fOut;
};
