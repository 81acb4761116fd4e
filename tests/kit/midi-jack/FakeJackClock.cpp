#include "FakeJackClock.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "service/jack/JackLibrary.h"

FakeJackClock& FakeJackClock::Current()
{
    static FakeJackClock sClock;
    return sClock;
}

jack_client_t* FakeJackClock::Client()
{
    static char sClient;
    return reinterpret_cast<jack_client_t*>(&sClient);
}

extern "C" {

jack_time_t jack_get_time()
{
    return FakeJackClock::Current().now;
}

jack_nframes_t jack_get_sample_rate(jack_client_t*)
{
    return FakeJackClock::Current().sampleRate;
}

int jack_get_cycle_times(const jack_client_t*, jack_nframes_t* frame, jack_time_t* start,
                         jack_time_t* end, float* period)
{
    const FakeJackClock& clock = FakeJackClock::Current();
    if (!clock.cycleTimesKnown)
        return -1;
    *frame = clock.cycleFrame;
    *start = clock.cycleStart;
    *end = clock.cycleEnd;
    *period = float(clock.cycleEnd - clock.cycleStart);
    return 0;
}

jack_nframes_t jack_last_frame_time(const jack_client_t*)
{
    return FakeJackClock::Current().lastFrame;
}

jack_time_t jack_frames_to_time(const jack_client_t*, jack_nframes_t frame)
{
    const FakeJackClock& clock = FakeJackClock::Current();
    return clock.frameZeroTime + jack_time_t(frame) * 1000000 / clock.sampleRate;
}

} // extern "C"

namespace {

// The service reaches libjack through the table of the library it loaded: the real one, but
// with the time calls answered here.
class FakeClockTable : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!BPrivate::JackLibrary::Use(BPrivate::JackLibrary::kSystem))
            abort();
        fTable = BPrivate::JackLibrary::Api();
        fTable.jack_get_time = &::jack_get_time;
        fTable.jack_get_sample_rate = &::jack_get_sample_rate;
        fTable.jack_get_cycle_times = &::jack_get_cycle_times;
        fTable.jack_last_frame_time = &::jack_last_frame_time;
        fTable.jack_frames_to_time = &::jack_frames_to_time;
        BPrivate::JackLibrary::Install(&fTable);
    }

private:
    BPrivate::JackApi fTable;
};

::testing::Environment* const sFakeClockTable =
    ::testing::AddGlobalTestEnvironment(new FakeClockTable);

} // namespace
