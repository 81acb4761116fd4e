#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <MidiParser.h>

using BPrivate::MidiParser;

namespace {

typedef std::vector<uint8> Bytes;

// One parsed message: a System Exclusive body is marked with a leading "X".
std::string describe(bool sysex, const uint8* bytes, size_t length)
{
    std::string text = sysex ? "X" : "";
    char hex[4];
    for (size_t i = 0; i < length; i++) {
        snprintf(hex, sizeof(hex), "%s%02X", text.empty() ? "" : " ", bytes[i]);
        text += hex;
    }
    return text;
}

class Collector : public MidiParser::Sink
{
public:
    std::vector<std::string> fMessages;

    void Message(const uint8* message, size_t length) override
    {
        ASSERT_GE(message[0], 0x80);
        ASSERT_EQ((size_t)MidiParser::DataLength(message[0]) + 1, length);
        for (size_t i = 1; i < length; i++)
            ASSERT_LT(message[i], 0x80);
        fMessages.push_back(describe(false, message, length));
    }
    void SystemExclusive(const uint8* body, size_t length) override
    {
        for (size_t i = 0; i < length; i++)
            ASSERT_LT(body[i], 0x80);
        fMessages.push_back(describe(true, body, length));
    }
};

struct ParserCase
{
    const char* what;
    Bytes input;
    std::vector<std::string> expected;
};

std::vector<std::string> parse_in_chunks(const Bytes& input, size_t chunk)
{
    MidiParser parser;
    Collector collector;
    for (size_t i = 0; i < input.size(); i += chunk)
        parser.Parse(&input[i], std::min(chunk, input.size() - i), collector);
    return collector.fMessages;
}

const ParserCase kCases[] = {
    {"note off", {0x80, 0x3C, 0x40}, {"80 3C 40"}},
    {"note on", {0x91, 0x3C, 0x7F}, {"91 3C 7F"}},
    {"note on with velocity 0 stays a note on", {0x90, 0x3C, 0x00}, {"90 3C 00"}},
    {"key pressure", {0xA2, 0x3C, 0x10}, {"A2 3C 10"}},
    {"control change", {0xB3, 0x07, 0x64}, {"B3 07 64"}},
    {"program change", {0xC4, 0x05}, {"C4 05"}},
    {"channel pressure", {0xD5, 0x20}, {"D5 20"}},
    {"pitch bend", {0xEF, 0x00, 0x40}, {"EF 00 40"}},
    {"system exclusive", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {"X 7E 7F 09 01"}},
    {"empty system exclusive", {0xF0, 0xF7}, {"X"}},
    {"time code quarter frame", {0xF1, 0x23}, {"F1 23"}},
    {"song position", {0xF2, 0x01, 0x02}, {"F2 01 02"}},
    {"song select", {0xF3, 0x05}, {"F3 05"}},
    {"tune request", {0xF6}, {"F6"}},
    {"real-time messages",
     {0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF},
     {"F8", "FA", "FB", "FC", "FE", "FF"}},
    {"running status",
     {0x90, 0x3C, 0x40, 0x3E, 0x41, 0x40, 0x00},
     {"90 3C 40", "90 3E 41", "90 40 00"}},
    {"running status of one data byte", {0xC0, 0x01, 0x02}, {"C0 01", "C0 02"}},
    {"real-time inside a message", {0x90, 0xF8, 0x3C, 0xFE, 0x40}, {"F8", "FE", "90 3C 40"}},
    {"running status survives real-time",
     {0x90, 0x3C, 0x40, 0xF8, 0x3E, 0x40},
     {"90 3C 40", "F8", "90 3E 40"}},
    {"real-time inside system exclusive",
     {0xF0, 0x01, 0xF8, 0x02, 0xFA, 0xF7},
     {"F8", "FA", "X 01 02"}},
    {"stray data bytes", {0x3C, 0x40, 0x90, 0x3C, 0x40}, {"90 3C 40"}},
    {"stray end of exclusive", {0xF7, 0x90, 0x3C, 0x40}, {"90 3C 40"}},
    {"undefined F4 and F5 end running status",
     {0x90, 0x3C, 0x40, 0xF4, 0x3E, 0x40, 0xF5, 0x90, 0x3C, 0x00},
     {"90 3C 40", "90 3C 00"}},
    {"undefined F9 and FD are skipped anywhere", {0x90, 0xF9, 0x3C, 0xFD, 0x40}, {"90 3C 40"}},
    {"system common ends running status", {0x90, 0x3C, 0x40, 0xF6, 0x3E, 0x40}, {"90 3C 40", "F6"}},
    {"unfinished message dropped by the next status", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {"B0 07 64"}},
    {"unterminated system exclusive ends at the next status",
     {0xF0, 0x01, 0x02, 0x90, 0x3C, 0x40},
     {"X 01 02", "90 3C 40"}},
    {"system exclusive ended by another", {0xF0, 0x01, 0xF0, 0x02, 0xF7}, {"X 01", "X 02"}},
    {"extra data after system common", {0xF1, 0x01, 0x02, 0x90, 0x3C, 0x40}, {"F1 01", "90 3C 40"}},
};

class ParserTable : public testing::TestWithParam<ParserCase>
{
};

TEST_P(ParserTable, SameMessagesInAnyChunking)
{
    const ParserCase& c = GetParam();
    for (size_t chunk : {c.input.size(), size_t(1), size_t(2), size_t(3)}) {
        EXPECT_EQ(parse_in_chunks(c.input, chunk), c.expected) << c.what << ", chunks of " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, ParserTable, testing::ValuesIn(kCases));

TEST(MidiParser, OverlongSystemExclusiveIsDroppedAlone)
{
    MidiParser parser(16);
    Collector collector;
    Bytes input = {0x90, 0x3C, 0x40, 0xF0};
    input.insert(input.end(), 17, 0x11);
    input.insert(input.end(), {0xF7, 0x80, 0x3C, 0x00, 0xF0, 0x01, 0xF7});
    testing::internal::CaptureStderr();
    parser.Parse(input.data(), input.size(), collector);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(collector.fMessages, (std::vector<std::string>{"90 3C 40", "80 3C 00", "X 01"}));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST(MidiParser, SystemExclusiveAtTheLimitPasses)
{
    MidiParser parser(16);
    Collector collector;
    Bytes input = {0xF0};
    input.insert(input.end(), 16, 0x22);
    input.push_back(0xF7);
    parser.Parse(input.data(), input.size(), collector);
    ASSERT_EQ(collector.fMessages.size(), 1u);
    EXPECT_EQ(collector.fMessages[0].size(), 1 + 16 * 3u);
}

// Transports that carry each message whole (JACK) hand the parser one event at a time.
struct EventCase
{
    const char* what;
    std::vector<Bytes> events;
    std::vector<std::string> expected;
    uint32 malformed; // events that had bytes dropped
};

Bytes long_system_exclusive(size_t length)
{
    Bytes message(length, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

// The pieces of `message`, `size` bytes each, as separate events.
std::vector<Bytes> pieces(const Bytes& message, size_t size)
{
    std::vector<Bytes> events;
    for (size_t at = 0; at < message.size(); at += size)
        events.emplace_back(message.begin() + at,
                            message.begin() + std::min(message.size(), at + size));
    return events;
}

const EventCase kEventCases[] = {
    // What netjack2 makes of events longer than four bytes, after the last it carried.
    {"zeros after a program change", {{0xC3, 0x05}, Bytes(6, 0)}, {"C3 05"}, 1},
    {"zeros after a control change", {{0xB0, 0x07, 0x64}, Bytes(6, 0)}, {"B0 07 64"}, 1},
    {"zeros after a bend", {{0xE2, 0x00, 0x40}, Bytes(5, 0)}, {"E2 00 40"}, 1},
    {"the next message after the zeros",
     {{0xC3, 0x05}, Bytes(6, 0), {0x90, 0x3C, 0x40}},
     {"C3 05", "90 3C 40"},
     1},
    {"running status inside one event",
     {{0x90, 0x3C, 0x40, 0x3E, 0x41}},
     {"90 3C 40", "90 3E 41"},
     0},
    {"a message split over two events", {{0x90, 0x3C}, {0x40}}, {}, 2},
    {"data after a system common message", {{0xF1, 0x01, 0x02}}, {"F1 01"}, 1},
    {"real-time between the events",
     {{0x90, 0x3C, 0x40}, {0xF8}, {0x3E, 0x40}},
     {"90 3C 40", "F8"},
     1},
    {"system exclusive in pieces",
     {{0xF0, 0x01, 0x02}, {0x03}, {0x04, 0xF7}},
     {"X 01 02 03 04"},
     0},
    {"real-time between the pieces of a system exclusive",
     {{0xF0, 0x01}, {0xF8}, {0x02, 0xF7}},
     {"F8", "X 01 02"},
     0},
    {"a system exclusive cut short by the next event's status",
     {{0xF0, 0x01}, {0x90, 0x3C, 0x40}},
     {"X 01", "90 3C 40"},
     0},
    {"whole messages of each length",
     {{0xC3, 0x05}, {0xD1, 0x7F}, {0xE2, 0x00, 0x40}, {0x80, 0x3C, 0x00}},
     {"C3 05", "D1 7F", "E2 00 40", "80 3C 00"},
     0},
    {"a program change with a second data byte", {{0xC3, 0x05, 0x06}}, {"C3 05", "C3 06"}, 0},
    {"a note with one data byte", {{0x90, 0x3C}}, {}, 1},
    {"a status in place of a data byte", {{0x90, 0x3C, 0x80}}, {}, 1},
    {"a whole message after an open system exclusive",
     {{0xF0, 0x01}, {0xB0, 0x07, 0x64}, {0x02, 0xF7}},
     {"X 01", "B0 07 64"},
     1},
    {"600 bytes of system exclusive in pieces of 100",
     pieces(long_system_exclusive(600), 100),
     {describe(true, Bytes(598, 0x11).data(), 598)},
     0},
};

class EventTable : public testing::TestWithParam<EventCase>
{
};

TEST_P(EventTable, EachEventStartsWithoutRunningStatus)
{
    const EventCase& c = GetParam();
    MidiParser parser;
    Collector collector;
    for (const Bytes& event : c.events)
        parser.ParseEvent(event.data(), event.size(), collector);
    EXPECT_EQ(collector.fMessages, c.expected) << c.what;
    EXPECT_EQ(parser.TakeMalformed(), c.malformed) << c.what;
    EXPECT_EQ(parser.TakeMalformed(), 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Events, EventTable, testing::ValuesIn(kEventCases));

// A stream keeps its running status from one piece to the next, whatever came as events before.
TEST(MidiParser, StreamAfterEventsKeepsItsRunningStatus)
{
    MidiParser parser;
    Collector collector;
    const uint8 event[] = {0xC3, 0x05};
    const uint8 stream[] = {0x90, 0x3C, 0x40};
    const uint8 more[] = {0x3E, 0x40};
    parser.ParseEvent(event, sizeof(event), collector);
    parser.Parse(stream, sizeof(stream), collector);
    parser.Parse(more, sizeof(more), collector);
    EXPECT_EQ(collector.fMessages, (std::vector<std::string>{"C3 05", "90 3C 40", "90 3E 40"}));
    EXPECT_EQ(parser.TakeMalformed(), 0u);
}

// A whole message in a piece of its own gives its status to the data bytes after it, as it
// ends whatever was unfinished before it.
TEST(MidiParser, AWholeMessageInAPieceSetsTheRunningStatus)
{
    MidiParser parser;
    Collector collector;
    const uint8 unfinished[] = {0x90, 0x3C};
    const uint8 whole[] = {0x80, 0x3C, 0x40};
    const uint8 more[] = {0x3E, 0x40};
    parser.Parse(unfinished, sizeof(unfinished), collector);
    parser.Parse(whole, sizeof(whole), collector);
    parser.Parse(more, sizeof(more), collector);
    EXPECT_EQ(collector.fMessages, (std::vector<std::string>{"80 3C 40", "80 3E 40"}));
}

// A random stream of valid messages, with running status where it applies and real-time
// bytes dropped in anywhere, parsed in random chunks, gives back exactly those messages.
class StreamBuilder
{
public:
    explicit StreamBuilder(uint32 seed) : fRandom(seed) {}

    Bytes fStream;
    std::vector<std::string> fExpected;

    void AddMessage()
    {
        int kind = Pick(0, 9);
        Bytes message;
        bool sysex = false;
        if (kind < 6) {
            static const uint8 kStatuses[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xE0, 0xD0};
            uint8 status = kStatuses[Pick(0, 6)] | Pick(0, 15);
            message.push_back(status);
            for (int32 i = 0; i < MidiParser::DataLength(status); i++)
                message.push_back(Pick(0, 127));
        } else if (kind < 8) {
            sysex = true;
            int length = Pick(0, 300);
            for (int i = 0; i < length; i++)
                message.push_back(Pick(0, 127));
        } else {
            static const uint8 kCommon[] = {0xF1, 0xF2, 0xF3, 0xF6};
            uint8 status = kCommon[Pick(0, 3)];
            message.push_back(status);
            for (int32 i = 0; i < MidiParser::DataLength(status); i++)
                message.push_back(Pick(0, 127));
        }
        Encode(message, sysex);
    }

    void Encode(const Bytes& message, bool sysex)
    {
        Bytes wire;
        if (sysex) {
            wire.resize(message.size() + 2);
            wire.front() = 0xF0;
            std::copy(message.begin(), message.end(), wire.begin() + 1);
            wire.back() = 0xF7;
            fRunning = 0;
        } else if (message[0] < 0xF0 && message[0] == fRunning && Pick(0, 1) == 1) {
            wire.assign(message.begin() + 1, message.end());
        } else {
            wire = message;
            fRunning = message[0] < 0xF0 ? message[0] : 0;
        }
        // Real-time bytes inside the message come out before it.
        for (size_t i = 0; i < wire.size(); i++) {
            if (i > 0 && Pick(0, 9) == 0) {
                uint8 realTime = kRealTime[Pick(0, 5)];
                fStream.push_back(realTime);
                fExpected.push_back(describe(false, &realTime, 1));
            }
            fStream.push_back(wire[i]);
        }
        fExpected.push_back(describe(sysex, message.data(), message.size()));
    }

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(fRandom); }

    std::mt19937 fRandom;
    uint8 fRunning = 0;
    static constexpr uint8 kRealTime[] = {0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF};
};

TEST(MidiParserFuzz, RandomValidStreamsComeBackWhole)
{
    for (uint32 seed = 1; seed <= 200; seed++) {
        StreamBuilder builder(seed);
        for (int i = 0; i < 100; i++)
            builder.AddMessage();
        MidiParser parser;
        Collector collector;
        size_t position = 0;
        while (position < builder.fStream.size()) {
            size_t chunk = std::min<size_t>(builder.Pick(1, 64), builder.fStream.size() - position);
            parser.Parse(&builder.fStream[position], chunk, collector);
            position += chunk;
        }
        ASSERT_EQ(collector.fMessages, builder.fExpected) << "seed " << seed;
    }
}

TEST(MidiParserFuzz, NoiseNeverHidesTheNextGoodMessage)
{
    std::mt19937 random(7);
    for (int round = 0; round < 2000; round++) {
        MidiParser parser(512);
        Collector collector;
        Bytes noise(std::uniform_int_distribution<int>(0, 200)(random));
        for (uint8& byte : noise)
            byte = random();
        testing::internal::CaptureStderr();
        parser.Parse(noise.data(), noise.size(), collector);
        const uint8 good[] = {0xB5, 0x0A, 0x40};
        parser.Parse(good, sizeof(good), collector);
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(collector.fMessages.empty());
        ASSERT_EQ(collector.fMessages.back(), "B5 0A 40") << "round " << round;
    }
}

} // namespace
