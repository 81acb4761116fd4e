#include "MidiHookSink.h"

#include <MidiLocalConsumer.h>

namespace BPrivate {

MidiHookSink::MidiHookSink(BMidiLocalConsumer* owner, bool realTime) : fOwner(owner)
{
    if (realTime)
        fParser.PrepareForRealTime();
}

void MidiHookSink::Parse(const uint8* data, size_t length, bigtime_t time, bool event)
{
    fTime = time;
    // A whole message goes to its hook without the parser's byte loop and its calls.
    if (fParser.TakeWhole(data, length))
        Message(data, length);
    else if (event)
        fParser.ParseEvent(data, length, *this);
    else
        fParser.Parse(data, length, *this);
}

void MidiHookSink::Message(const uint8* m, size_t length)
{
    bigtime_t time = fTime;
    uint8 status = m[0];
    if (status >= 0xF8) {
        fOwner->SystemRealTime(status, time);
        return;
    }
    if (status >= 0xF0) {
        fOwner->SystemCommon(status, length > 1 ? m[1] : 0, length > 2 ? m[2] : 0, time);
        return;
    }
    uint8 channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        fOwner->NoteOff(channel, m[1], m[2], time);
        break;
    case 0x90:
        fOwner->NoteOn(channel, m[1], m[2], time);
        break;
    case 0xA0:
        fOwner->KeyPressure(channel, m[1], m[2], time);
        break;
    case 0xB0:
        fOwner->ControlChange(channel, m[1], m[2], time);
        break;
    case 0xC0:
        fOwner->ProgramChange(channel, m[1], time);
        break;
    case 0xD0:
        fOwner->ChannelPressure(channel, m[1], time);
        break;
    case 0xE0:
        fOwner->PitchBend(channel, m[1], m[2], time);
        break;
    }
}

void MidiHookSink::SystemExclusive(const uint8* body, size_t length)
{
    fOwner->SystemExclusive(const_cast<uint8*>(body), length, fTime);
}

} // namespace BPrivate
