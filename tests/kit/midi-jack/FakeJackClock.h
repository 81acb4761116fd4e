#pragma once

#include <jack/jack.h>

// The JACK time calls of JackCycleClock, answered by this test program instead of a server:
// the table the service calls through has its definitions in place of libjack's, so the
// clock reads the times a test sets here. libjack still does everything else (the port
// buffers).
struct FakeJackClock
{
    jack_time_t now = 0;
    jack_nframes_t sampleRate = 48000;
    // What jack_get_cycle_times() reports; it fails while `cycleTimesKnown` is false.
    bool cycleTimesKnown = true;
    jack_nframes_t cycleFrame = 0;
    jack_time_t cycleStart = 0;
    jack_time_t cycleEnd = 0;
    // The frame clock that JACK falls back on: the current cycle's first frame, and the time
    // of frame 0 (frames follow at the sample rate).
    jack_nframes_t lastFrame = 0;
    jack_time_t frameZeroTime = 0;

    // The one the definitions read; reset by every test's fixture.
    static FakeJackClock& Current();
    // A client pointer for JackCycleClock::Start(); the definitions never look at it.
    static jack_client_t* Client();
};
