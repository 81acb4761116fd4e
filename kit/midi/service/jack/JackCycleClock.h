#pragma once

#include <SupportDefs.h>

#include <jack/jack.h>

namespace BPrivate {

// The process cycles' place on the system_time() clock, by which the stamps of the kit's
// events and the frames of JACK's port buffers convert into each other. Noting a cycle is
// for the process thread alone; so is every conversion, which reads the cycles it noted.
class JackCycleClock
{
public:
    // One process cycle: its first frame and its span on the system_time() clock.
    struct Cycle
    {
        jack_nframes_t frame = 0;
        bigtime_t start = 0;
        bigtime_t end = 0;
        jack_nframes_t frames = 1;
    };

    // Before the client is activated.
    void Start(jack_client_t* client);

    // Real-time: the cycle that has begun, of this many frames.
    const Cycle& Note(jack_nframes_t frames);
    // The stamp of a frame of a cycle.
    static bigtime_t TimeOf(const Cycle& cycle, jack_nframes_t offset);
    // A stamp's frame, counted from the current cycle's first one (negative: before it).
    int64 OffsetOf(bigtime_t time, const Cycle& current) const;

private:
    static constexpr uint32 kHistory = 32;

    jack_client_t* fClient = nullptr;
    bigtime_t fClockOffset = 0; // system_time() minus jack_get_time()
    int64 fSampleRate = 48000;
    Cycle fHistory[kHistory];
    uint32 fHistoryCount = 0;
};

} // namespace BPrivate
