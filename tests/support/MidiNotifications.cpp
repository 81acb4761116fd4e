#include "MidiNotifications.h"

#include <cstdio>

#include <MidiRoster.h>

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

} // namespace midi_test
