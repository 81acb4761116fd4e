#pragma once

#include <MidiConsumer.h>

namespace BPrivate {
class MidiConsumerCore;
class MidiRosterState;
} // namespace BPrivate

// A consumer of this process. It has a thread of its own, named after the consumer, on which
// every hook runs: events are delivered there one at a time, in the order of their time
// stamps, at or after the stamp minus the consumer's latency (events from another program are
// handed over as soon as they arrive). The thread ends at the consumer's last Release(),
// which waits until no hook runs any more (unless it is called from a hook itself).
class BMidiLocalConsumer : public BMidiConsumer
{
public:
    // NULL: an unnamed consumer (Name() is "").
    explicit BMidiLocalConsumer(const char* name = NULL);

    // Microseconds; watchers are told B_MIDI_CHANGED_LATENCY.
    void SetLatency(bigtime_t latency);
    // Timeout(data) runs once on the consumer's thread when system_time() reaches `when`
    // (B_INFINITE_TIMEOUT: never). A later call replaces the earlier one.
    void SetTimeout(bigtime_t when, void* data);

    // Says that every hook is real-time safe: it neither allocates, nor takes a lock that
    // another thread may hold for long, nor waits, nor does I/O, and it may run on another
    // thread than the consumer's while the consumer's own thread runs a hook too. A service may
    // then run the hooks for the events it carries on its own real-time thread, as they
    // arrive (JACK: inside the process cycle, so that what the hooks spray leaves in the same
    // cycle). Call it before Register(); the other hooks (timeouts, events from producers of
    // this process that the service does not carry) stay on the consumer's thread.
    void SetRealTimeSafe(bool safe);
    bool IsRealTimeSafe() const;

    // Incoming MIDI bytes: one complete message (atomic true) or any part of a stream. The
    // base implementation parses them (running status, real-time bytes anywhere, System
    // Exclusive spread over several calls) and calls one hook per message.
    virtual void Data(uchar* data, size_t length, bool atomic, bigtime_t time);

    // Channels are 0..15. The base implementations do nothing.
    virtual void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time);
    // A Note On with velocity 0 stays a Note On.
    virtual void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time);
    virtual void KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time);
    virtual void ControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                               bigtime_t time);
    virtual void ProgramChange(uchar channel, uchar programNumber, bigtime_t time);
    virtual void ChannelPressure(uchar channel, uchar pressure, bigtime_t time);
    virtual void PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time);
    // The body, without F0 and F7.
    virtual void SystemExclusive(void* data, size_t length, bigtime_t time);
    // F1 (data1), F2 (song position: data1 = LSB, data2 = MSB), F3 (data1), F6; unused data
    // bytes are 0.
    virtual void SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time);
    virtual void SystemRealTime(uchar status, bigtime_t time);
    // From a local producer only (SprayTempoChange, SprayAllNotesOff).
    virtual void TempoChange(int32 beatsPerMinute, bigtime_t time);
    virtual void AllNotesOff(bool justChannel, bigtime_t time);

    virtual void Timeout(void* data);

protected:
    // Around the events that a service hands a real-time-safe consumer on its own thread in one
    // go (JACK: a port's events of one cycle), so that what the hooks share can be looked up
    // once for all of them. On that thread, under the hooks' rules; the hooks between them run
    // there too. The base implementations do nothing.
    virtual void DirectDeliveryBegins();
    virtual void DirectDeliveryEnds();

    ~BMidiLocalConsumer() override;
    bool _Retire() override;

private:
    friend class BPrivate::MidiConsumerCore;
    friend class BPrivate::MidiRosterState;

    BPrivate::MidiConsumerCore* fCore;
};
