#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Hex.h"
#include "service/alsa/AlsaEventCodec.h"
#include "service/alsa/AlsaOutputStream.h"

using BPrivate::AlsaEventCodec;
using BPrivate::AlsaOutputStream;

namespace {

std::vector<uint8> bytes_of(std::initializer_list<int> values)
{
    return std::vector<uint8>(values.begin(), values.end());
}

// The fields of an event that a MIDI message sets, as text.
std::string describe(const snd_seq_event_t& event)
{
    char text[96];
    switch (event.type) {
    case SND_SEQ_EVENT_NOTEON:
    case SND_SEQ_EVENT_NOTEOFF:
    case SND_SEQ_EVENT_KEYPRESS:
        snprintf(text, sizeof(text), "%s ch%d %d %d",
                 event.type == SND_SEQ_EVENT_NOTEON    ? "noteon"
                 : event.type == SND_SEQ_EVENT_NOTEOFF ? "noteoff"
                                                       : "keypress",
                 event.data.note.channel, event.data.note.note, event.data.note.velocity);
        return text;
    case SND_SEQ_EVENT_SYSEX:
        return "sysex " + hex(static_cast<const uint8*>(event.data.ext.ptr), event.data.ext.len);
    default:
        snprintf(text, sizeof(text), "type%d ch%d p%u v%d", event.type, event.data.control.channel,
                 event.data.control.param, event.data.control.value);
        return text;
    }
}

std::string control(int type, int channel, unsigned int param, int value)
{
    char text[64];
    snprintf(text, sizeof(text), "type%d ch%d p%u v%d", type, channel, param, value);
    return text;
}

struct MessageCase
{
    std::vector<uint8> message;
    std::string event;
};

// Every message that has an event, both ways.
const std::vector<MessageCase> kMessages = {
    {bytes_of({0x80, 60, 64}), "noteoff ch0 60 64"},
    {bytes_of({0x9F, 127, 1}), "noteon ch15 127 1"},
    {bytes_of({0x93, 60, 0}), "noteon ch3 60 0"},
    {bytes_of({0xA2, 40, 99}), "keypress ch2 40 99"},
    {bytes_of({0xB1, 7, 100}), control(SND_SEQ_EVENT_CONTROLLER, 1, 7, 100)},
    {bytes_of({0xC4, 12}), control(SND_SEQ_EVENT_PGMCHANGE, 4, 0, 12)},
    {bytes_of({0xD5, 77}), control(SND_SEQ_EVENT_CHANPRESS, 5, 0, 77)},
    {bytes_of({0xE6, 0x00, 0x40}), control(SND_SEQ_EVENT_PITCHBEND, 6, 0, 0)},
    {bytes_of({0xE6, 0x00, 0x00}), control(SND_SEQ_EVENT_PITCHBEND, 6, 0, -8192)},
    {bytes_of({0xE6, 0x7F, 0x7F}), control(SND_SEQ_EVENT_PITCHBEND, 6, 0, 8191)},
    {bytes_of({0xF1, 0x35}), control(SND_SEQ_EVENT_QFRAME, 0, 0, 0x35)},
    {bytes_of({0xF2, 0x01, 0x02}), control(SND_SEQ_EVENT_SONGPOS, 0, 0, 0x101)},
    {bytes_of({0xF3, 9}), control(SND_SEQ_EVENT_SONGSEL, 0, 0, 9)},
    {bytes_of({0xF6}), control(SND_SEQ_EVENT_TUNE_REQUEST, 0, 0, 0)},
    {bytes_of({0xF8}), control(SND_SEQ_EVENT_CLOCK, 0, 0, 0)},
    {bytes_of({0xFA}), control(SND_SEQ_EVENT_START, 0, 0, 0)},
    {bytes_of({0xFB}), control(SND_SEQ_EVENT_CONTINUE, 0, 0, 0)},
    {bytes_of({0xFC}), control(SND_SEQ_EVENT_STOP, 0, 0, 0)},
    {bytes_of({0xFE}), control(SND_SEQ_EVENT_SENSING, 0, 0, 0)},
    {bytes_of({0xFF}), control(SND_SEQ_EVENT_RESET, 0, 0, 0)},
};

snd_seq_event_t control_event(snd_seq_event_type_t type, int channel, unsigned int param, int value)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    event.type = type;
    event.data.control.channel = channel;
    event.data.control.param = param;
    event.data.control.value = value;
    return event;
}

std::string to_bytes(const snd_seq_event_t& event)
{
    uint8 bytes[AlsaEventCodec::kMaxBytes];
    return hex(bytes, AlsaEventCodec::ToBytes(event, bytes));
}

} // namespace

TEST(AlsaEventCodec, EveryMessageBecomesItsEventAndBack)
{
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(hex(c.message.data(), c.message.size()));
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        ASSERT_TRUE(AlsaEventCodec::ToEvent(c.message.data(), c.message.size(), &event));
        EXPECT_EQ(describe(event), c.event);
        EXPECT_EQ(event.flags & SND_SEQ_EVENT_LENGTH_MASK, SND_SEQ_EVENT_LENGTH_FIXED);
        EXPECT_EQ(to_bytes(event), hex(c.message.data(), c.message.size()));
    }
}

TEST(AlsaEventCodec, RefusesWhatHasNoEvent)
{
    const std::vector<std::vector<uint8>> refused = {
        {},     {0x3C}, {0x90, 60}, {0x90, 60, 64, 1}, {0x90, 0x80, 64}, {0xF4},
        {0xF5}, {0xF9}, {0xFD},     {0xF0, 1, 0xF7},   {0xF7},
    };
    for (const std::vector<uint8>& message : refused) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        EXPECT_FALSE(AlsaEventCodec::ToEvent(message.data(), message.size(), &event))
            << hex(message.data(), message.size());
    }
}

TEST(AlsaEventCodec, SequencerOnlyEventsBecomeTheirMessages)
{
    struct Case
    {
        snd_seq_event_t event;
        std::string bytes;
    };
    snd_seq_event_t note;
    snd_seq_ev_clear(&note);
    snd_seq_ev_set_note(&note, 1, 64, 90, 500);
    snd_seq_event_t tick;
    snd_seq_ev_clear(&tick);
    tick.type = SND_SEQ_EVENT_TICK;
    const std::vector<Case> cases = {
        {control_event(SND_SEQ_EVENT_CONTROL14, 2, 7, 0x2345), "B2 07 46 B2 27 45"},
        {control_event(SND_SEQ_EVENT_CONTROL14, 2, 70, 0x45), "B2 46 45"},
        {control_event(SND_SEQ_EVENT_NONREGPARAM, 0, 0x0102, 0x0304),
         "B0 63 02 B0 62 02 B0 06 06 B0 26 04"},
        {control_event(SND_SEQ_EVENT_REGPARAM, 15, 0, 0x80), "BF 65 00 BF 64 00 BF 06 01 BF 26 00"},
        {note, "91 40 5A"},
        {tick, ""},
        // Values beyond the MIDI ranges are kept inside them.
        {control_event(SND_SEQ_EVENT_PITCHBEND, 0, 0, 20000), "E0 7F 7F"},
        {control_event(SND_SEQ_EVENT_PITCHBEND, 0, 0, -20000), "E0 00 00"},
        {control_event(SND_SEQ_EVENT_CONTROLLER, 17, 200, 300), "B1 48 2C"},
        {control_event(SND_SEQ_EVENT_SONGPOS, 0, 0, 0x3FFF), "F2 7F 7F"},
        {control_event(SND_SEQ_EVENT_ECHO, 0, 0, 0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_bytes(c.event), c.bytes) << "event type " << int(c.event.type);
}

namespace {

std::vector<std::string> translate(AlsaOutputStream& stream, const std::vector<uint8>& bytes)
{
    std::vector<std::string> events;
    for (const snd_seq_event_t& event : stream.Translate(bytes.data(), bytes.size()))
        events.push_back(describe(event));
    return events;
}

} // namespace

TEST(AlsaOutputStream, FollowsTheParsersRules)
{
    struct Case
    {
        const char* what;
        std::vector<uint8> bytes;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"running status", {0x90, 60, 64, 62, 65}, {"noteon ch0 60 64", "noteon ch0 62 65"}},
        {"real time inside a message",
         {0x90, 60, 0xF8, 64},
         {control(SND_SEQ_EVENT_CLOCK, 0, 0, 0), "noteon ch0 60 64"}},
        {"stray data and undefined statuses",
         {0x12, 0xF9, 0xFD, 0xC0, 5},
         {control(SND_SEQ_EVENT_PGMCHANGE, 0, 0, 5)}},
        {"short System Exclusive",
         {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
         {"sysex F0 7E 7F 09 01 F7"}},
        {"unfinished message", {0x90, 60}, {}},
    };
    for (const Case& c : cases) {
        AlsaOutputStream stream;
        EXPECT_EQ(translate(stream, c.bytes), c.events) << c.what;
    }
}

TEST(AlsaOutputStream, SendsLongSystemExclusiveInPieces)
{
    std::vector<uint8> message{0xF0};
    for (int i = 0; i < 1000; i++)
        message.push_back(i & 0x7F);
    message.push_back(0xF7);

    AlsaOutputStream stream;
    // In two calls, the end of the first inside a piece.
    std::vector<uint8> first(message.begin(), message.begin() + 300);
    std::vector<uint8> second(message.begin() + 300, message.end());
    EXPECT_TRUE(stream.Translate(first.data(), first.size()).empty());
    const std::vector<snd_seq_event_t>& events = stream.Translate(second.data(), second.size());

    ASSERT_EQ(events.size(), 4u); // 1002 bytes
    std::vector<uint8> joined;
    for (const snd_seq_event_t& event : events) {
        ASSERT_EQ(event.type, SND_SEQ_EVENT_SYSEX);
        ASSERT_EQ(event.flags & SND_SEQ_EVENT_LENGTH_MASK, SND_SEQ_EVENT_LENGTH_VARIABLE);
        EXPECT_LE(event.data.ext.len, AlsaOutputStream::kPieceSize);
        const uint8* data = static_cast<const uint8*>(event.data.ext.ptr);
        joined.insert(joined.end(), data, data + event.data.ext.len);
    }
    EXPECT_EQ(joined, message);
}

TEST(AlsaOutputStream, KeepsEveryMessageOfOneCall)
{
    std::vector<uint8> bytes{0xF0, 1, 2, 0xF7, 0x80, 1, 2, 0xF0, 3, 0xF7};
    AlsaOutputStream stream;
    EXPECT_EQ(translate(stream, bytes),
              (std::vector<std::string>{"sysex F0 01 02 F7", "noteoff ch0 1 2", "sysex F0 03 F7"}));
}
