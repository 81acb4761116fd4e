#include "MidiLocalProducer.h"

#include <vector>

#include "MidiParser.h"
#include "MidiProducerCore.h"

using BPrivate::MidiEvent;
using BPrivate::MidiProducerCore;

BMidiLocalProducer::BMidiLocalProducer(const char* name)
    : BMidiProducer(name, true), fCore(new MidiProducerCore)
{
}

BMidiLocalProducer::~BMidiLocalProducer()
{
    delete fCore;
}

void BMidiLocalProducer::Connected(BMidiConsumer* consumer) {}

void BMidiLocalProducer::Disconnected(BMidiConsumer* consumer) {}

void BMidiLocalProducer::_Spray(const uint8* bytes, size_t length, bool atomic,
                                bigtime_t time) const
{
    fCore->SprayBytes(bytes, length, atomic, time);
}

void BMidiLocalProducer::SprayData(void* data, size_t length, bool atomic, bigtime_t time) const
{
    if (data != NULL)
        _Spray(static_cast<const uint8*>(data), length, atomic, time);
}

static uint8 status_of(uint8 kind, uchar channel)
{
    return kind | (channel & 0x0F);
}

void BMidiLocalProducer::SprayNoteOff(uchar channel, uchar note, uchar velocity,
                                      bigtime_t time) const
{
    uint8 m[3] = {status_of(0x80, channel), uint8(note & 0x7F), uint8(velocity & 0x7F)};
    _Spray(m, 3, true, time);
}

void BMidiLocalProducer::SprayNoteOn(uchar channel, uchar note, uchar velocity,
                                     bigtime_t time) const
{
    uint8 m[3] = {status_of(0x90, channel), uint8(note & 0x7F), uint8(velocity & 0x7F)};
    _Spray(m, 3, true, time);
}

void BMidiLocalProducer::SprayKeyPressure(uchar channel, uchar note, uchar pressure,
                                          bigtime_t time) const
{
    uint8 m[3] = {status_of(0xA0, channel), uint8(note & 0x7F), uint8(pressure & 0x7F)};
    _Spray(m, 3, true, time);
}

void BMidiLocalProducer::SprayControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                                            bigtime_t time) const
{
    uint8 m[3] = {status_of(0xB0, channel), uint8(controlNumber & 0x7F),
                  uint8(controlValue & 0x7F)};
    _Spray(m, 3, true, time);
}

void BMidiLocalProducer::SprayProgramChange(uchar channel, uchar programNumber,
                                            bigtime_t time) const
{
    uint8 m[2] = {status_of(0xC0, channel), uint8(programNumber & 0x7F)};
    _Spray(m, 2, true, time);
}

void BMidiLocalProducer::SprayChannelPressure(uchar channel, uchar pressure, bigtime_t time) const
{
    uint8 m[2] = {status_of(0xD0, channel), uint8(pressure & 0x7F)};
    _Spray(m, 2, true, time);
}

void BMidiLocalProducer::SprayPitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time) const
{
    uint8 m[3] = {status_of(0xE0, channel), uint8(lsb & 0x7F), uint8(msb & 0x7F)};
    _Spray(m, 3, true, time);
}

void BMidiLocalProducer::SpraySystemExclusive(void* data, size_t length, bigtime_t time) const
{
    if (data == NULL && length > 0)
        return;
    fCore->SpraySystemExclusive(static_cast<const uint8*>(data), length, time);
}

void BMidiLocalProducer::SpraySystemCommon(uchar status, uchar data1, uchar data2,
                                           bigtime_t time) const
{
    if (status < 0xF1 || status > 0xF6)
        return;
    int32 dataLength = BPrivate::MidiParser::DataLength(status);
    if (dataLength < 0)
        return;
    uint8 m[3] = {status, uint8(data1 & 0x7F), uint8(data2 & 0x7F)};
    _Spray(m, 1 + dataLength, true, time);
}

void BMidiLocalProducer::SpraySystemRealTime(uchar status, bigtime_t time) const
{
    if (status < 0xF8)
        return;
    uint8 m = status;
    _Spray(&m, 1, true, time);
}

void BMidiLocalProducer::SprayTempoChange(int32 beatsPerMinute, bigtime_t time) const
{
    fCore->SprayTyped(MidiEvent::kTempoChange, beatsPerMinute, time);
}

void BMidiLocalProducer::SprayAllNotesOff(bool justChannel, bigtime_t time) const
{
    fCore->SprayTyped(MidiEvent::kAllNotesOff, justChannel ? 1 : 0, time);
}
