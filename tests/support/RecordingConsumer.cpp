#include "RecordingConsumer.h"

#include <cstdarg>
#include <cstdio>

namespace midi_test {

void RecordingConsumer::_Add(const char* format, bigtime_t time, ...)
{
    char text[256];
    va_list args;
    va_start(args, time);
    int length = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (fTimes && time >= 0 && length >= 0 && size_t(length) < sizeof(text))
        snprintf(text + length, sizeof(text) - size_t(length), " @%lld", (long long)time);
    fEvents.Add(text);
}

void RecordingConsumer::NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time)
{
    _Add("NoteOff %u %u %u", time, channel, note, velocity);
}
void RecordingConsumer::NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time)
{
    _Add("NoteOn %u %u %u", time, channel, note, velocity);
}
void RecordingConsumer::KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time)
{
    _Add("KeyPressure %u %u %u", time, channel, note, pressure);
}
void RecordingConsumer::ControlChange(uchar channel, uchar number, uchar value, bigtime_t time)
{
    _Add("ControlChange %u %u %u", time, channel, number, value);
}
void RecordingConsumer::ProgramChange(uchar channel, uchar program, bigtime_t time)
{
    _Add("ProgramChange %u %u", time, channel, program);
}
void RecordingConsumer::ChannelPressure(uchar channel, uchar pressure, bigtime_t time)
{
    _Add("ChannelPressure %u %u", time, channel, pressure);
}
void RecordingConsumer::PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time)
{
    _Add("PitchBend %u %u %u", time, channel, lsb, msb);
}
void RecordingConsumer::SystemExclusive(void* data, size_t length, bigtime_t time)
{
    std::string body;
    char hex[4];
    for (size_t i = 0; i < length; i++) {
        snprintf(hex, sizeof(hex), " %02X", static_cast<uint8*>(data)[i]);
        body += hex;
    }
    _Add("SystemExclusive%s", time, body.c_str());
}
void RecordingConsumer::SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time)
{
    _Add("SystemCommon %02X %u %u", time, status, data1, data2);
}
void RecordingConsumer::SystemRealTime(uchar status, bigtime_t time)
{
    _Add("SystemRealTime %02X", time, status);
}
void RecordingConsumer::TempoChange(int32 bpm, bigtime_t time)
{
    _Add("TempoChange %d", time, (int)bpm);
}
void RecordingConsumer::AllNotesOff(bool justChannel, bigtime_t time)
{
    _Add("AllNotesOff %d", time, justChannel ? 1 : 0);
}
void RecordingConsumer::Timeout(void* data)
{
    _Add("Timeout %s", -1, static_cast<char*>(data));
}

} // namespace midi_test
