#include "JackCycleClock.h"

#include <OS.h>

#include <bit>

#include "JackCalls.h"

namespace BPrivate {

void JackCycleClock::Start(jack_client_t* client)
{
    fClient = client;
    fClockOffset = system_time() - static_cast<bigtime_t>(jack_get_time());
    fSampleRate = jack_get_sample_rate(client);
    fHistoryCount = 0;
}

const JackCycleClock::Cycle& JackCycleClock::Note(jack_nframes_t frames)
{
    Cycle& cycle = fHistory[fHistoryCount++ % kHistory];
    jack_time_t start, end;
    float period;
    if (jack_get_cycle_times(fClient, &cycle.frame, &start, &end, &period) != 0 || end <= start) {
        cycle.frame = jack_last_frame_time(fClient);
        start = jack_frames_to_time(fClient, cycle.frame);
        end = start + frames * 1000000ull / fSampleRate;
    }
    cycle.start = static_cast<bigtime_t>(start) + fClockOffset;
    cycle.end = static_cast<bigtime_t>(end) + fClockOffset;
    cycle.frames = frames;
    return cycle;
}

bigtime_t JackCycleClock::TimeOf(const Cycle& cycle, jack_nframes_t offset)
{
    bigtime_t length = cycle.end - cycle.start;
    bigtime_t scaled = offset * length + cycle.frames / 2;
    // Periods are nearly always a power of two frames: a shift, not a division, per event
    // (the same quotient, the dividend being positive).
    if (std::has_single_bit(cycle.frames) && scaled >= 0)
        return cycle.start + (scaled >> std::countr_zero(cycle.frames));
    return cycle.start + scaled / cycle.frames;
}

int64 JackCycleClock::OffsetOf(bigtime_t time, const Cycle& current) const
{
    // A stamp that an incoming event got in one of the last cycles maps back to its very
    // frame, whatever the clock's estimates did since; others follow the current estimate.
    for (uint32 i = 0; i < kHistory && i < fHistoryCount; i++) {
        const Cycle& cycle = fHistory[(fHistoryCount - 1 - i) % kHistory];
        if (time < cycle.start || time >= cycle.end)
            continue;
        bigtime_t length = cycle.end - cycle.start;
        int64 offset = ((time - cycle.start) * cycle.frames + length / 2) / length;
        return static_cast<int32>(cycle.frame - current.frame) + offset;
    }
    bigtime_t length = current.end - current.start;
    bigtime_t delta = time - current.start;
    return delta >= 0 ? delta * current.frames / length
                      : -((-delta * current.frames + length - 1) / length);
}

} // namespace BPrivate
