#include <gtest/gtest.h>

#include <OS.h>

#include "FakeJackClock.h"
#include "service/jack/JackCycleClock.h"

using BPrivate::JackCycleClock;

namespace {

constexpr jack_nframes_t kFrames = 64;
// 64 frames at 48 kHz, in microseconds (rounded down).
constexpr jack_time_t kPeriod = 1333;

class JackCycleClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Fake() = FakeJackClock();
        Fake().now = 5000000;
        bigtime_t before = system_time();
        fClock.Start(FakeJackClock::Client());
        bigtime_t after = system_time();
        fOffsetLow = before - bigtime_t(Fake().now);
        fOffsetHigh = after - bigtime_t(Fake().now);
    }

    static FakeJackClock& Fake() { return FakeJackClock::Current(); }

    // A cycle as JACK times it: its first frame and its span on JACK's clock.
    const JackCycleClock::Cycle& Note(jack_nframes_t frame, jack_time_t start, jack_time_t end)
    {
        Fake().cycleFrame = frame;
        Fake().cycleStart = start;
        Fake().cycleEnd = end;
        return fClock.Note(kFrames);
    }

    // Cycles one after the other, each kPeriod long but starting `gap` microseconds after
    // the previous one's end (before it, when negative), as the clock's estimates move.
    void NoteDrifting(int count, int64 gap, JackCycleClock::Cycle* cycles)
    {
        jack_time_t start = 6000000;
        for (int i = 0; i < count; i++) {
            cycles[i] = Note(jack_nframes_t(1000 + i * kFrames), start, start + kPeriod);
            start += kPeriod + gap;
        }
    }

    JackCycleClock fClock;
    bigtime_t fOffsetLow = 0;
    bigtime_t fOffsetHigh = 0;
};

} // namespace

TEST_F(JackCycleClockTest, ACycleIsPlacedOnTheSystemClock)
{
    const JackCycleClock::Cycle& cycle = Note(4096, 6000000, 6000000 + kPeriod);
    EXPECT_EQ(cycle.frame, 4096u);
    EXPECT_EQ(cycle.frames, kFrames);
    EXPECT_EQ(cycle.end - cycle.start, bigtime_t(kPeriod));
    EXPECT_GE(cycle.start, 6000000 + fOffsetLow);
    EXPECT_LE(cycle.start, 6000000 + fOffsetHigh);
}

// When JACK cannot time the cycle (or times it as empty), its frame clock and the sample rate
// place it.
TEST_F(JackCycleClockTest, WithoutCycleTimesTheFrameClockPlacesTheCycle)
{
    struct Case
    {
        bool known;
        jack_time_t start;
        jack_time_t end;
    };
    for (const Case& c :
         {Case{false, 0, 0}, Case{true, 7000000, 7000000}, Case{true, 7000000, 6999000}}) {
        SCOPED_TRACE(testing::Message() << "known " << c.known << ", " << c.start << ".." << c.end);
        Fake().cycleTimesKnown = c.known;
        Fake().lastFrame = 48000;
        Fake().frameZeroTime = 2000000;
        const JackCycleClock::Cycle& cycle = Note(999, c.start, c.end);
        EXPECT_EQ(cycle.frame, 48000u);
        EXPECT_GE(cycle.start, 3000000 + fOffsetLow);
        EXPECT_LE(cycle.start, 3000000 + fOffsetHigh);
        EXPECT_EQ(cycle.end - cycle.start, bigtime_t(kPeriod));
    }
}

// The stamp of a frame, and back: rounded to the nearest microsecond, and each frame of the
// cycle comes back as itself.
TEST_F(JackCycleClockTest, FramesAndStampsConvertBothWays)
{
    JackCycleClock::Cycle cycle;
    cycle.frame = 100;
    cycle.start = 1000;
    cycle.end = 2000;
    cycle.frames = 3;
    EXPECT_EQ(JackCycleClock::TimeOf(cycle, 0), 1000);
    EXPECT_EQ(JackCycleClock::TimeOf(cycle, 1), 1333);
    EXPECT_EQ(JackCycleClock::TimeOf(cycle, 2), 1667);
    EXPECT_EQ(JackCycleClock::TimeOf(cycle, 3), 2000);

    const JackCycleClock::Cycle& noted = Note(4096, 6000000, 6000000 + kPeriod);
    for (jack_nframes_t frame = 0; frame < kFrames; frame++)
        EXPECT_EQ(fClock.OffsetOf(JackCycleClock::TimeOf(noted, frame), noted), int64(frame));
}

// An event stamped in one of the last cycles goes back to its very frame, counted from the
// current cycle, although the clock's estimate of where later cycles lie has moved since
// (here by 40 µs a cycle): a message passed through keeps its place to the frame.
TEST_F(JackCycleClockTest, RecentStampsKeepTheirFramesWhileTheEstimateMoves)
{
    JackCycleClock::Cycle cycles[8];
    NoteDrifting(8, 40, cycles);
    const JackCycleClock::Cycle& current = cycles[7];
    for (int back = 0; back < 8; back++) {
        for (jack_nframes_t frame : {0u, 1u, 31u, 63u}) {
            SCOPED_TRACE(testing::Message() << back << " cycles back, frame " << frame);
            bigtime_t stamp = JackCycleClock::TimeOf(cycles[7 - back], frame);
            EXPECT_EQ(fClock.OffsetOf(stamp, current), int64(frame) - back * int64(kFrames));
        }
    }
}

// When the estimate moves back, a cycle begins before the last one has ended by its
// estimate: a stamp of that time belongs to the newer cycle, the one it was made in.
TEST_F(JackCycleClockTest, WhereCyclesOverlapTheNewerOneHoldsTheStamp)
{
    JackCycleClock::Cycle cycles[2];
    NoteDrifting(2, -40, cycles);
    const JackCycleClock::Cycle& current = cycles[1];
    for (jack_nframes_t frame : {0u, 1u, 2u, 63u}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        EXPECT_EQ(fClock.OffsetOf(JackCycleClock::TimeOf(current, frame), current), int64(frame));
    }
}

// The history is a ring: long after it has wrapped, the newest cycles still map exactly.
TEST_F(JackCycleClockTest, AfterManyCyclesTheNewestStillMapExactly)
{
    JackCycleClock::Cycle cycles[100];
    NoteDrifting(100, 40, cycles);
    const JackCycleClock::Cycle& current = cycles[99];
    for (int back : {0, 1, 15, 31}) {
        SCOPED_TRACE(testing::Message() << back << " cycles back");
        bigtime_t stamp = JackCycleClock::TimeOf(cycles[99 - back], 17);
        EXPECT_EQ(fClock.OffsetOf(stamp, current), 17 - back * int64(kFrames));
    }
}

// Stamps of no noted cycle (a gap between cycles, the future) follow the current cycle's
// estimate, rounded down: nothing before a frame's time is taken for that frame.
TEST_F(JackCycleClockTest, OtherStampsFollowTheCurrentEstimate)
{
    JackCycleClock::Cycle cycles[2];
    NoteDrifting(2, 600, cycles);
    const JackCycleClock::Cycle& current = cycles[1];
    struct Case
    {
        bigtime_t delta; // from the current cycle's start
        int64 frame;
    };
    const bigtime_t period = bigtime_t(kPeriod);
    for (const Case& c : {Case{period, 64}, Case{period + 20, 64}, Case{period + 21, 65},
                          Case{2 * period, 128}, Case{-1, -1}, Case{-21, -2}, Case{-100, -5}}) {
        SCOPED_TRACE(testing::Message() << "delta " << c.delta);
        EXPECT_EQ(fClock.OffsetOf(current.start + c.delta, current), c.frame);
    }
}
