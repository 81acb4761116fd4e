#pragma once

#include <MidiProducer.h>

namespace BPrivate {
class MidiProducerCore;
}

// A producer of this process. Every spray call sends one event, with the given time stamp
// (microseconds on the system_time() clock), to every consumer connected at that moment.
// Spray calls may come from any thread, also from several at once.
class BMidiLocalProducer : public BMidiProducer
{
public:
    // NULL: an unnamed producer (Name() is "").
    explicit BMidiLocalProducer(const char* name = NULL);

    // Sends raw MIDI bytes (one or more complete messages, or a part of one) as they are.
    void SprayData(void* data, size_t length, bool atomic = false, bigtime_t time = 0) const;

    void SprayNoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time = 0) const;
    void SprayNoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time = 0) const;
    void SprayKeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time = 0) const;
    void SprayControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                            bigtime_t time = 0) const;
    void SprayProgramChange(uchar channel, uchar programNumber, bigtime_t time = 0) const;
    void SprayChannelPressure(uchar channel, uchar pressure, bigtime_t time = 0) const;
    void SprayPitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time = 0) const;
    // The body of the message, without F0 and F7: the spray adds them.
    void SpraySystemExclusive(void* data, size_t length, bigtime_t time = 0) const;
    // F1 to F6; the data bytes that the status does not take are not sent.
    void SpraySystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time = 0) const;
    // F8 to FF.
    void SpraySystemRealTime(uchar status, bigtime_t time = 0) const;
    // Tempo changes and all-notes-off have no form on the wire: they reach only the
    // consumers of this process.
    void SprayTempoChange(int32 beatsPerMinute, bigtime_t time = 0) const;
    void SprayAllNotesOff(bool justChannel, bigtime_t time = 0) const;

    // Run after a consumer has been connected to or disconnected from this producer, by this
    // program or another. For a connection made here by Connect()/Disconnect() the hook runs
    // on the calling thread after the call has succeeded; for one made elsewhere (another
    // program, the JACK graph) on a thread of the MIDI kit. The kit holds no lock of its own
    // while the hook runs. The base implementations do nothing.
    virtual void Connected(BMidiConsumer* consumer);
    virtual void Disconnected(BMidiConsumer* consumer);

protected:
    ~BMidiLocalProducer() override;

private:
    void _Spray(const uint8* bytes, size_t length, bool atomic, bigtime_t time) const;

    friend class BPrivate::MidiRosterState;

    BPrivate::MidiProducerCore* fCore;
};
