#include <gtest/gtest.h>

#include <jack/midiport.h>

#include <memory>
#include <vector>

#include "FakeJackClock.h"
#include "MidiRing.h"
#include "service/jack/JackEventCodec.h"
#include "service/jack/JackLocalPort.h"

using BPrivate::JackCycleClock;
using BPrivate::JackEventCodec;
using BPrivate::JackLocalPort;
using BPrivate::MidiRing;

namespace {

constexpr jack_nframes_t kFrames = 64;
constexpr jack_time_t kPeriod = 1333;
constexpr size_t kRingSize = 1 << 18;

using Bytes = std::vector<uint8>;

struct Event
{
    jack_nframes_t frame;
    Bytes bytes;

    bool operator==(const Event&) const = default;
};

void PrintTo(const Event& event, std::ostream* out)
{
    *out << "frame " << event.frame << ": " << event.bytes.size() << " bytes";
    for (size_t i = 0; i < event.bytes.size() && i < 4; i++)
        *out << " " << std::hex << int(event.bytes[i]) << std::dec;
}

// A MIDI port buffer as a server hands it to the process callback, made by libjack itself:
// no server needed. Clients are told to leave that to the server, hence the deprecation.
class PortBuffer
{
public:
    PortBuffer() : fMemory(64 * 1024 / sizeof(uint64))
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        jack_midi_reset_buffer(Data());
#pragma GCC diagnostic pop
    }
    void* Data()
    {
        return fMemory.data();
    }

    void Write(jack_nframes_t frame, const Bytes& bytes)
    {
        ASSERT_EQ(jack_midi_event_write(Data(), frame, bytes.data(), bytes.size()), 0);
    }

    std::vector<Event> Events()
    {
        std::vector<Event> events;
        for (uint32 i = 0; i < jack_midi_get_event_count(Data()); i++) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, Data(), i) == 0)
                events.push_back({event.time, Bytes(event.buffer, event.buffer + event.size)});
        }
        return events;
    }

private:
    std::vector<uint64> fMemory;
};

Bytes SystemExclusive(size_t length, uint8 fill)
{
    Bytes bytes(length, fill);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

class JackEventCodecTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeJackClock::Current() = FakeJackClock();
        fPort = JackLocalPort();
        fNextFrame = 4096;
        fNextStart = 6000000;
        fClock.Start(FakeJackClock::Client());
        fPort.ring = std::make_unique<MidiRing>(kRingSize);
        fPort.cycleRing = std::make_unique<MidiRing>(kRingSize);
        fPrevious = NextCycle();
        fCycle = NextCycle();
    }

    // The process callback's next cycle, 40 µs after the last one's end as JACK's estimate
    // moves.
    JackCycleClock::Cycle NextCycle()
    {
        FakeJackClock& fake = FakeJackClock::Current();
        fake.cycleFrame = fNextFrame;
        fake.cycleStart = fNextStart;
        fake.cycleEnd = fNextStart + kPeriod;
        fNextFrame += kFrames;
        fNextStart += kPeriod + 40;
        return fClock.Note(kFrames);
    }

    // Fills a new output buffer for the current cycle, then moves on to the next cycle.
    std::vector<Event> Fill()
    {
        PortBuffer output;
        JackEventCodec::Fill(output.Data(), fClock, fCycle, fPort);
        fPrevious = fCycle;
        fCycle = NextCycle();
        return output.Events();
    }

    // Sent from another thread at this frame of the previous cycle: due at the same frame
    // of the current one.
    void Send(jack_nframes_t frame, const Bytes& bytes)
    {
        fPort.ring->Write(JackCycleClock::TimeOf(fPrevious, frame), bytes.data(), bytes.size());
    }

    // Sprayed inside the current cycle by the event at this frame.
    void Spray(jack_nframes_t frame, const Bytes& bytes)
    {
        fPort.cycleRing->Write(JackCycleClock::TimeOf(fCycle, frame), bytes.data(), bytes.size());
    }

    // One cycle's part of a script: a record sent from another thread before the cycle began,
    // at a frame counted from the previous cycle's first, or sprayed by a hook inside it, at a
    // frame of this cycle (outside 0..kFrames - 1: a stamp before or after it).
    struct Step
    {
        bool hook;
        int64 frame;
        Bytes bytes;
    };
    using Script = std::vector<std::vector<Step>>;

    static bigtime_t StampAt(const JackCycleClock::Cycle& cycle, int64 frame)
    {
        if (frame >= 0 && frame < int64(cycle.frames))
            return JackCycleClock::TimeOf(cycle, jack_nframes_t(frame));
        return cycle.start + frame * (cycle.end - cycle.start) / int64(cycle.frames);
    }

    // Runs the script's cycles and two more, the hooks' sprays going through the cycle ring
    // or, as the process cycle sends them, through Begin() and Put(); what each cycle sent.
    std::vector<std::vector<Event>> Run(const Script& script, bool direct)
    {
        std::vector<std::vector<Event>> cycles;
        for (size_t c = 0; c < script.size() + 2; c++) {
            const std::vector<Step> none;
            const std::vector<Step>& steps = c < script.size() ? script[c] : none;
            PortBuffer output;
            for (const Step& step : steps) {
                if (!step.hook)
                    fPort.ring->Write(StampAt(fPrevious, step.frame), step.bytes.data(),
                                      step.bytes.size());
            }
            if (direct)
                JackEventCodec::Begin(output.Data(), fClock, fCycle, fPort);
            for (const Step& step : steps) {
                if (!step.hook)
                    continue;
                bigtime_t time = StampAt(fCycle, step.frame);
                bool known = step.frame >= 0 && step.frame < int64(kFrames);
                if (direct)
                    JackEventCodec::Put(fClock, fCycle, fPort, time, step.bytes.data(),
                                        step.bytes.size(), known ? time : -1,
                                        jack_nframes_t(known ? step.frame : 0));
                else
                    fPort.cycleRing->Write(time, step.bytes.data(), step.bytes.size());
            }
            JackEventCodec::Fill(output.Data(), fClock, fCycle, fPort);
            fPrevious = fCycle;
            fCycle = NextCycle();
            cycles.push_back(output.Events());
        }
        return cycles;
    }

    JackCycleClock fClock;
    JackLocalPort fPort;
    JackCycleClock::Cycle fPrevious;
    JackCycleClock::Cycle fCycle;
    jack_nframes_t fNextFrame = 4096;
    jack_time_t fNextStart = 6000000;
};

const Bytes kNoteOn = {0x90, 60, 100};
const Bytes kVolume = {0xB0, 7, 64};
const Bytes kNoteOff = {0x80, 60, 0};

} // namespace

TEST_F(JackEventCodecTest, TakeStampsEveryEventWithItsFramesTime)
{
    PortBuffer input;
    const std::vector<Event> events = {{0, kNoteOn}, {5, kVolume}, {63, SystemExclusive(300, 1)}};
    for (const Event& event : events)
        input.Write(event.frame, event.bytes);
    MidiRing ring(kRingSize);
    EXPECT_EQ(JackEventCodec::Take(input.Data(), fCycle, ring), 3u);
    for (const Event& event : events) {
        MidiRing::Header header;
        Bytes bytes(1024);
        ASSERT_TRUE(ring.Read(&header, bytes.data(), bytes.size()));
        bytes.resize(header.length);
        EXPECT_EQ(header.time, JackCycleClock::TimeOf(fCycle, event.frame));
        EXPECT_EQ(bytes, event.bytes);
    }
    EXPECT_TRUE(ring.Empty());

    PortBuffer empty;
    EXPECT_EQ(JackEventCodec::Take(empty.Data(), fCycle, ring), 0u);
    EXPECT_TRUE(ring.Empty());
}

// Sprayed in the cycle: at the frame of the event that caused it. Sent from elsewhere: a
// period after its stamp, so not yet when that is past this cycle. Both merge by frame.
TEST_F(JackEventCodecTest, FillPlacesEachRecordAtItsFrameInOrder)
{
    Send(10, kNoteOn);
    Send(40, kNoteOff);
    Spray(30, kVolume);
    fPort.ring->Write(JackCycleClock::TimeOf(fCycle, 5), kVolume.data(), kVolume.size());
    EXPECT_EQ(Fill(), (std::vector<Event>{{10, kNoteOn}, {30, kVolume}, {40, kNoteOff}}));
    EXPECT_EQ(Fill(), (std::vector<Event>{{5, kVolume}}));
    EXPECT_TRUE(fPort.ring->Empty());
    EXPECT_TRUE(fPort.cycleRing->Empty());
}

// A stamp long past goes out at the start of the cycle; one earlier than the record before it
// (two threads sending) goes out right after that one, never before it.
TEST_F(JackEventCodecTest, LateRecordsGoOutFirstAndNothingOvertakes)
{
    fPort.ring->Write(fPrevious.start - 1000000, kNoteOn.data(), kNoteOn.size());
    Send(40, kVolume);
    Send(20, kNoteOff);
    EXPECT_EQ(Fill(), (std::vector<Event>{{0, kNoteOn}, {40, kVolume}, {40, kNoteOff}}));
}

TEST_F(JackEventCodecTest, FillClearsWhatTheBufferHeld)
{
    PortBuffer output;
    output.Write(3, kNoteOff);
    Send(7, kNoteOn);
    JackEventCodec::Fill(output.Data(), fClock, fCycle, fPort);
    EXPECT_EQ(output.Events(), (std::vector<Event>{{7, kNoteOn}}));
}

// What does not fit waits for the next cycle, in its order: nothing is lost.
TEST_F(JackEventCodecTest, AFullBufferLeavesTheRestForTheNextCycle)
{
    PortBuffer probe;
    size_t room = jack_midi_max_event_size(probe.Data());
    size_t count = 3 * room / 1000;
    for (size_t i = 0; i < count; i++)
        Send(0, SystemExclusive(1000, uint8(i)));
    std::vector<Event> all;
    for (int cycle = 0; cycle < 8 && all.size() < count; cycle++) {
        std::vector<Event> events = Fill();
        ASSERT_FALSE(events.empty()) << "cycle " << cycle;
        EXPECT_LT(events.size(), count) << "cycle " << cycle;
        all.insert(all.end(), events.begin(), events.end());
    }
    ASSERT_EQ(all.size(), count);
    for (size_t i = 0; i < count; i++)
        EXPECT_EQ(all[i].bytes, SystemExclusive(1000, uint8(i))) << i;
}

// A message longer than an empty buffer takes goes out in pieces, each the first event of its
// cycle, with nothing of the port between them; what follows it comes after the last piece.
TEST_F(JackEventCodecTest, ALongMessageGoesOutInPiecesOneACycle)
{
    PortBuffer probe;
    size_t room = jack_midi_max_event_size(probe.Data());
    Bytes message = SystemExclusive(2 * room + 100, 0x55);
    Send(3, message);
    Send(4, kNoteOn);

    std::vector<Event> first = Fill();
    Spray(0, kVolume);
    std::vector<Event> second = Fill();
    std::vector<Event> third = Fill();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(first[0].frame, 0u);
    EXPECT_EQ(second[0].frame, 0u);
    EXPECT_EQ(third[0].frame, 0u);
    Bytes joined = first[0].bytes;
    joined.insert(joined.end(), second[0].bytes.begin(), second[0].bytes.end());
    joined.insert(joined.end(), third[0].bytes.begin(), third[0].bytes.end());
    EXPECT_EQ(joined, message);
    EXPECT_EQ(third[1], (Event{0, kNoteOn}));
    EXPECT_EQ(third[2], (Event{0, kVolume}));
}

// The hooks' sprays straight into the buffer give the same bytes at the same frames as through
// the cycle ring, whatever else the port has to send.
TEST_F(JackEventCodecTest, SpraysPutStraightInMatchTheCycleRing)
{
    PortBuffer probe;
    size_t room = jack_midi_max_event_size(probe.Data());
    std::vector<Step> many;
    for (size_t i = 0; i < 3 * room / 1000; i++)
        many.push_back({true, int64(i % kFrames), SystemExclusive(1000, uint8(i))});
    const struct
    {
        const char* what;
        Script script;
    } kCases[] = {
        {"in order", {{{true, 10, kNoteOn}, {true, 30, kVolume}, {true, 30, kNoteOff}}}},
        {"out of order", {{{true, 30, kNoteOn}, {true, 10, kNoteOff}}}},
        {"another thread's record due between",
         {{{false, 20, kVolume}, {true, 10, kNoteOn}, {true, 30, kNoteOff}}}},
        {"another thread's record long past", {{{false, -100000, kVolume}, {true, 10, kNoteOn}}}},
        {"another thread's record due next cycle",
         {{{false, kFrames + 10, kVolume}, {true, 10, kNoteOn}}, {{true, 5, kNoteOff}}}},
        {"a stamp after the cycle holds back what follows",
         {{{true, kFrames + 5, kNoteOn}, {true, 10, kNoteOff}}, {{true, 2, kVolume}}}},
        {"a stamp before the cycle", {{{true, -10, kNoteOn}, {true, 5, kNoteOff}}}},
        {"longer than the room left",
         {{{true, 3, kNoteOn}, {true, 4, SystemExclusive(room - 2, 1)}, {true, 5, kNoteOff}}}},
        {"longer than an empty buffer takes",
         {{{true, 3, kNoteOn}, {true, 4, SystemExclusive(2 * room + 100, 2)}, {true, 5, kNoteOff}},
          {{true, 1, kVolume}}}},
        {"more than a buffer takes", {many}},
        {"straight in again once the ring is empty",
         {{{true, kFrames + 1, kNoteOn}}, {{true, 3, kNoteOff}}, {{true, 7, kVolume}}}},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.what);
        SetUp();
        std::vector<std::vector<Event>> throughRing = Run(test.script, false);
        SetUp();
        EXPECT_EQ(Run(test.script, true), throughRing);
    }
}

// The common case takes no detour through the ring.
TEST_F(JackEventCodecTest, SpraysOfAQuietPortGoStraightIn)
{
    PortBuffer output;
    JackEventCodec::Begin(output.Data(), fClock, fCycle, fPort);
    bigtime_t time = JackCycleClock::TimeOf(fCycle, 9);
    JackEventCodec::Put(fClock, fCycle, fPort, time, kNoteOn.data(), kNoteOn.size(), time, 9);
    EXPECT_TRUE(fPort.cycleRing->Empty());
    JackEventCodec::Fill(output.Data(), fClock, fCycle, fPort);
    EXPECT_EQ(output.Events(), (std::vector<Event>{{9, kNoteOn}}));
}
