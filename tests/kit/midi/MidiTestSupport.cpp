#include "MidiTestSupport.h"

#include <cstdarg>
#include <cstdio>

namespace midi_test {

std::string id_text(const char* prefix, int32 a, int32 b)
{
    char text[96];
    if (b < 0)
        snprintf(text, sizeof(text), "%s %d", prefix, (int)a);
    else
        snprintf(text, sizeof(text), "%s %d %d", prefix, (int)a, (int)b);
    return text;
}

std::string describe_notification(const BMessage& message)
{
    int32 op = message.GetInt32("be:op", 0);
    int32 id = message.GetInt32("be:id", -1);
    std::string type = message.GetString("be:type", "?");
    switch (op) {
    case B_MIDI_REGISTERED:
        return id_text("registered", id) + " " + type;
    case B_MIDI_UNREGISTERED:
        return id_text("unregistered", id) + " " + type;
    case B_MIDI_CONNECTED:
        return id_text("connected", message.GetInt32("be:producer", -1),
                       message.GetInt32("be:consumer", -1));
    case B_MIDI_DISCONNECTED:
        return id_text("disconnected", message.GetInt32("be:producer", -1),
                       message.GetInt32("be:consumer", -1));
    case B_MIDI_CHANGED_NAME:
        return id_text("name", id) + " " + message.GetString("be:name", "?");
    case B_MIDI_CHANGED_LATENCY:
        return id_text("latency", id) + " " + std::to_string(message.GetInt64("be:latency", -1));
    case B_MIDI_CHANGED_PROPERTIES: {
        BMessage properties;
        if (message.FindMessage("be:properties", &properties) != B_OK)
            return id_text("properties without a message", id);
        return id_text("properties", id) + " " + properties.GetString("test:value", "-");
    }
    }
    return "op " + std::to_string(op);
}

void Watcher::MessageReceived(BMessage* message)
{
    if (message->what == B_MIDI_EVENT)
        fNotifications.Add(describe_notification(*message));
    else
        BLooper::MessageReceived(message);
}

void RecordingConsumer::_Add(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    fEvents.Add(text);
}

void RecordingConsumer::NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time)
{
    _Add("NoteOff %u %u %u @%lld", channel, note, velocity, (long long)time);
}
void RecordingConsumer::NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time)
{
    _Add("NoteOn %u %u %u @%lld", channel, note, velocity, (long long)time);
}
void RecordingConsumer::KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time)
{
    _Add("KeyPressure %u %u %u @%lld", channel, note, pressure, (long long)time);
}
void RecordingConsumer::ControlChange(uchar channel, uchar number, uchar value, bigtime_t time)
{
    _Add("ControlChange %u %u %u @%lld", channel, number, value, (long long)time);
}
void RecordingConsumer::ProgramChange(uchar channel, uchar program, bigtime_t time)
{
    _Add("ProgramChange %u %u @%lld", channel, program, (long long)time);
}
void RecordingConsumer::ChannelPressure(uchar channel, uchar pressure, bigtime_t time)
{
    _Add("ChannelPressure %u %u @%lld", channel, pressure, (long long)time);
}
void RecordingConsumer::PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time)
{
    _Add("PitchBend %u %u %u @%lld", channel, lsb, msb, (long long)time);
}
void RecordingConsumer::SystemExclusive(void* data, size_t length, bigtime_t time)
{
    std::string body;
    char hex[4];
    for (size_t i = 0; i < length; i++) {
        snprintf(hex, sizeof(hex), " %02X", static_cast<uint8*>(data)[i]);
        body += hex;
    }
    _Add("SystemExclusive%s @%lld", body.c_str(), (long long)time);
}
void RecordingConsumer::SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time)
{
    _Add("SystemCommon %02X %u %u @%lld", status, data1, data2, (long long)time);
}
void RecordingConsumer::SystemRealTime(uchar status, bigtime_t time)
{
    _Add("SystemRealTime %02X @%lld", status, (long long)time);
}
void RecordingConsumer::TempoChange(int32 bpm, bigtime_t time)
{
    _Add("TempoChange %d @%lld", (int)bpm, (long long)time);
}
void RecordingConsumer::AllNotesOff(bool justChannel, bigtime_t time)
{
    _Add("AllNotesOff %d @%lld", justChannel ? 1 : 0, (long long)time);
}
void RecordingConsumer::Timeout(void* data)
{
    _Add("Timeout %s", static_cast<char*>(data));
}

void RecordingProducer::Connected(BMidiConsumer* consumer)
{
    fHooks.Add(id_text("Connected", consumer->ID()));
    BMidiLocalProducer::Connected(consumer);
}

void RecordingProducer::Disconnected(BMidiConsumer* consumer)
{
    fHooks.Add(id_text("Disconnected", consumer->ID()));
    BMidiLocalProducer::Disconnected(consumer);
}

} // namespace midi_test
