#include "AlsaEventCodec.h"

#include <algorithm>
#include <cstring>

#include "../../MidiParser.h"

namespace BPrivate {

namespace {

constexpr int kBendCenter = 8192;

void set_fixed(snd_seq_event_t* event, snd_seq_event_type_t type)
{
    event->type = type;
    event->flags &= ~SND_SEQ_EVENT_LENGTH_MASK;
    event->flags |= SND_SEQ_EVENT_LENGTH_FIXED;
}

void set_note(snd_seq_event_t* event, snd_seq_event_type_t type, const uint8* message)
{
    set_fixed(event, type);
    event->data.note.channel = message[0] & 0x0F;
    event->data.note.note = message[1];
    event->data.note.velocity = message[2];
}

void set_control(snd_seq_event_t* event, snd_seq_event_type_t type, uint8 channel,
                 unsigned int param, int value)
{
    set_fixed(event, type);
    event->data.control.channel = channel;
    event->data.control.param = param;
    event->data.control.value = value;
}

size_t put_control(uint8* bytes, uint8 channel, uint8 controller, int value)
{
    bytes[0] = 0xB0 | channel;
    bytes[1] = controller & 0x7F;
    bytes[2] = static_cast<uint8>(value & 0x7F);
    return 3;
}

// The two seven-bit halves of a fourteen-bit value, least significant first.
void put_14bit(uint8* bytes, int value)
{
    value = std::clamp(value, 0, 0x3FFF);
    bytes[0] = value & 0x7F;
    bytes[1] = (value >> 7) & 0x7F;
}

} // namespace

bool AlsaEventCodec::ToEvent(const uint8* message, size_t length, snd_seq_event_t* event)
{
    if (length == 0 || message[0] < 0x80 || message[0] == 0xF0 || message[0] == 0xF7)
        return false;
    if (MidiParser::DataLength(message[0]) + 1 != static_cast<int32>(length))
        return false;
    for (size_t i = 1; i < length; i++) {
        if (message[i] >= 0x80)
            return false;
    }
    if (message[0] < 0xF0)
        return _ChannelToEvent(message, event);
    return _SystemToEvent(message, event);
}

bool AlsaEventCodec::_ChannelToEvent(const uint8* m, snd_seq_event_t* event)
{
    uint8 channel = m[0] & 0x0F;
    switch (m[0] & 0xF0) {
    case 0x80:
        set_note(event, SND_SEQ_EVENT_NOTEOFF, m);
        return true;
    case 0x90:
        set_note(event, SND_SEQ_EVENT_NOTEON, m);
        return true;
    case 0xA0:
        set_note(event, SND_SEQ_EVENT_KEYPRESS, m);
        return true;
    case 0xB0:
        set_control(event, SND_SEQ_EVENT_CONTROLLER, channel, m[1], m[2]);
        return true;
    case 0xC0:
        set_control(event, SND_SEQ_EVENT_PGMCHANGE, channel, 0, m[1]);
        return true;
    case 0xD0:
        set_control(event, SND_SEQ_EVENT_CHANPRESS, channel, 0, m[1]);
        return true;
    default: // 0xE0
        set_control(event, SND_SEQ_EVENT_PITCHBEND, channel, 0, ((m[2] << 7) | m[1]) - kBendCenter);
        return true;
    }
}

bool AlsaEventCodec::_SystemToEvent(const uint8* m, snd_seq_event_t* event)
{
    switch (m[0]) {
    case 0xF1:
        set_control(event, SND_SEQ_EVENT_QFRAME, 0, 0, m[1]);
        return true;
    case 0xF2:
        set_control(event, SND_SEQ_EVENT_SONGPOS, 0, 0, (m[2] << 7) | m[1]);
        return true;
    case 0xF3:
        set_control(event, SND_SEQ_EVENT_SONGSEL, 0, 0, m[1]);
        return true;
    case 0xF6:
        set_fixed(event, SND_SEQ_EVENT_TUNE_REQUEST);
        return true;
    case 0xF8:
        set_fixed(event, SND_SEQ_EVENT_CLOCK);
        return true;
    case 0xFA:
        set_fixed(event, SND_SEQ_EVENT_START);
        return true;
    case 0xFB:
        set_fixed(event, SND_SEQ_EVENT_CONTINUE);
        return true;
    case 0xFC:
        set_fixed(event, SND_SEQ_EVENT_STOP);
        return true;
    case 0xFE:
        set_fixed(event, SND_SEQ_EVENT_SENSING);
        return true;
    case 0xFF:
        set_fixed(event, SND_SEQ_EVENT_RESET);
        return true;
    default: // the undefined F4, F5, F9 and FD
        return false;
    }
}

size_t AlsaEventCodec::ToBytes(const snd_seq_event_t& event, uint8* bytes)
{
    size_t length = _ChannelToBytes(event, bytes);
    if (length == 0)
        length = _ParameterToBytes(event, bytes);
    if (length == 0)
        length = _SystemToBytes(event, bytes);
    return length;
}

size_t AlsaEventCodec::_ChannelToBytes(const snd_seq_event_t& event, uint8* bytes)
{
    const snd_seq_ev_note_t& note = event.data.note;
    const snd_seq_ev_ctrl_t& control = event.data.control;
    uint8 noteChannel = note.channel & 0x0F;
    uint8 controlChannel = control.channel & 0x0F;
    switch (event.type) {
    case SND_SEQ_EVENT_NOTE: // its Note Off is the sender's queue's business
    case SND_SEQ_EVENT_NOTEON:
    case SND_SEQ_EVENT_NOTEOFF:
    case SND_SEQ_EVENT_KEYPRESS:
        bytes[0] = noteChannel | (event.type == SND_SEQ_EVENT_NOTEOFF    ? 0x80
                                  : event.type == SND_SEQ_EVENT_KEYPRESS ? 0xA0
                                                                         : 0x90);
        bytes[1] = note.note & 0x7F;
        bytes[2] = note.velocity & 0x7F;
        return 3;
    case SND_SEQ_EVENT_CONTROLLER:
        return put_control(bytes, controlChannel, control.param, control.value);
    case SND_SEQ_EVENT_PGMCHANGE:
    case SND_SEQ_EVENT_CHANPRESS:
        bytes[0] = controlChannel | (event.type == SND_SEQ_EVENT_PGMCHANGE ? 0xC0 : 0xD0);
        bytes[1] = control.value & 0x7F;
        return 2;
    case SND_SEQ_EVENT_PITCHBEND:
        bytes[0] = 0xE0 | controlChannel;
        put_14bit(bytes + 1, control.value + kBendCenter);
        return 3;
    default:
        return 0;
    }
}

// The sequencer's 14-bit controller and (N)RPN events, as the Control Changes that make them.
size_t AlsaEventCodec::_ParameterToBytes(const snd_seq_event_t& event, uint8* bytes)
{
    const snd_seq_ev_ctrl_t& control = event.data.control;
    uint8 channel = control.channel & 0x0F;
    int value = std::clamp(control.value, 0, 0x3FFF);
    switch (event.type) {
    case SND_SEQ_EVENT_CONTROL14:
        if (control.param >= 32)
            return put_control(bytes, channel, control.param, control.value);
        put_control(bytes, channel, control.param, value >> 7);
        return 3 + put_control(bytes + 3, channel, control.param + 32, value);
    case SND_SEQ_EVENT_NONREGPARAM:
    case SND_SEQ_EVENT_REGPARAM: {
        bool registered = event.type == SND_SEQ_EVENT_REGPARAM;
        unsigned int param = std::min(control.param, 0x3FFFu);
        size_t length = put_control(bytes, channel, registered ? 101 : 99, param >> 7);
        length += put_control(bytes + length, channel, registered ? 100 : 98, param);
        length += put_control(bytes + length, channel, 6, value >> 7);
        return length + put_control(bytes + length, channel, 38, value);
    }
    default:
        return 0;
    }
}

size_t AlsaEventCodec::_SystemToBytes(const snd_seq_event_t& event, uint8* bytes)
{
    int value = event.data.control.value;
    switch (event.type) {
    case SND_SEQ_EVENT_QFRAME:
    case SND_SEQ_EVENT_SONGSEL:
        bytes[0] = event.type == SND_SEQ_EVENT_QFRAME ? 0xF1 : 0xF3;
        bytes[1] = value & 0x7F;
        return 2;
    case SND_SEQ_EVENT_SONGPOS:
        bytes[0] = 0xF2;
        put_14bit(bytes + 1, value);
        return 3;
    case SND_SEQ_EVENT_TUNE_REQUEST:
        bytes[0] = 0xF6;
        return 1;
    case SND_SEQ_EVENT_CLOCK:
        bytes[0] = 0xF8;
        return 1;
    case SND_SEQ_EVENT_START:
        bytes[0] = 0xFA;
        return 1;
    case SND_SEQ_EVENT_CONTINUE:
        bytes[0] = 0xFB;
        return 1;
    case SND_SEQ_EVENT_STOP:
        bytes[0] = 0xFC;
        return 1;
    case SND_SEQ_EVENT_SENSING:
        bytes[0] = 0xFE;
        return 1;
    case SND_SEQ_EVENT_RESET:
        bytes[0] = 0xFF;
        return 1;
    default: // TICK (F9) is undefined in MIDI, and the rest has no MIDI form
        return 0;
    }
}

} // namespace BPrivate
