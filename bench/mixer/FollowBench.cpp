// How much it costs the mixer window to follow a dense stream of Control Changes, against
// the same stream on a controller the window does not show (no 'nyan' notifications).
//
//   bench_mixer_follow [--seconds S] [--rate R] [--display headless|sdl|both]
//
// Defaults: 5 s at 2000 events/s on the headless display. With "sdl" (or "both") the
// benchmark starts a private Xvfb of its own and stops it at the end.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>

#include <MidiLocalProducer.h>
#include <OS.h>

#include "CountingConsumer.h"
#include "MixerHarness.h"
#include "PrivateXvfb.h"

namespace {

const uchar kCurrentController = 7; // Volume, the window's controller at start-up
const uchar kOtherController = 1;   // Modulation: passes through, is recorded, not shown
const bigtime_t kSettleTimeout = 10000000;

struct Scenario
{
    const char* name;
    uchar controller;
    bool spread; // over the 16 channels, else channel 0 only
    bool paced;  // at the rate asked for, else as fast as the feeding thread can
    int baseline;
    int32 lone = -1; // a channel that gets a single CC in the middle of the stream
};

// A burst sends the same number of events unpaced: the window's queue overflows, which
// shows whether the faders still end on the last values.
const Scenario kScenarios[] = {
    {"baseline: CC 1 (not shown), 16 channels", kOtherController, true, true, 0},
    {"CC 7 (shown), 16 channels", kCurrentController, true, true, 0},
    {"baseline: CC 1 (not shown), 1 channel", kOtherController, false, true, 2},
    {"CC 7 (shown), 1 channel", kCurrentController, false, true, 2},
    {"baseline burst: CC 1 (not shown), 16 channels, unpaced", kOtherController, true, false, 4},
    {"burst: CC 7 (shown), 16 channels, unpaced", kCurrentController, true, false, 4},
    {"baseline burst: CC 1 (not shown), channel 1, one CC on channel 6 halfway, unpaced",
     kOtherController, false, false, 6, 5},
    {"burst: CC 7 (shown), channel 1, one CC on channel 6 halfway, unpaced", kCurrentController,
     false, false, 6, 5},
};
const int kScenarioCount = int(sizeof(kScenarios) / sizeof(kScenarios[0]));

struct Options
{
    double seconds = 5;
    int rate = 2000;
    std::string display = "headless";
};

struct Result
{
    double streamSeconds = 0;
    int64 sent = 0;
    double windowCpu = 0;     // during the stream, thread clock
    double windowProcCpu = 0; // the same from /proc ticks
    double settleCpu = 0;     // window CPU from the end of the stream until caught up
    double processCpu = 0;
    int64 frames = -1;
    int64 handled = 0;
    int64 maxLag = 0;        // notifications posted but not yet handled, worst sample
    double passedAfter = -1; // s from the last event sent until it left the mixer
    double shownAfter = -1;  // s from the last event sent until the faders showed it
    int32 wrongFaders = 0;   // faders not showing the last value sent
    bool unchanged = false;  // the last values were already shown before
    std::string busiest;     // the threads that used the most CPU during the stream
};

struct Snapshot
{
    double window;
    double windowProc;
    double process;
    int64 frames;
    int64 handled;
};

Snapshot Take(MixerHarness& mixer)
{
    return {mixer.WindowClock().Seconds(), mixer.WindowClock().ProcSeconds(),
            ThreadClock::ProcessSeconds(), mixer.Frames(), MixerHarness::NotificationsHandled()};
}

uchar ValueFor(int64 perChannelIndex, int32 channel, int salt)
{
    return static_cast<uchar>((perChannelIndex * 5 + channel * 3 + salt) % 128);
}

// Sends the stream at an even pace; returns the number of events sent.
int64 Stream(MixerHarness& mixer, const Scenario& scenario, const Options& options, int salt,
             int32 lastValues[16], Result* result)
{
    int64 total = int64(options.seconds * options.rate);
    bigtime_t interval = 1000000 / options.rate;
    bigtime_t start = system_time();
    int64 handledAtStart = MixerHarness::NotificationsHandled();
    int64 perChannel[16] = {};
    bigtime_t nextSample = start + 100000;
    for (int64 i = 0; i < total; i++) {
        bigtime_t due = start + i * interval;
        bigtime_t now = system_time();
        if (scenario.paced && due > now)
            snooze(due - now);
        int32 channel = scenario.spread ? int32(i % 16) : 0;
        if (scenario.lone >= 0 && i == total / 2)
            channel = scenario.lone;
        uchar value = ValueFor(perChannel[channel]++, channel, salt);
        mixer.Feed()->SprayControlChange(uchar(channel), scenario.controller, value, system_time());
        lastValues[channel] = value;
        if (scenario.controller == kCurrentController && system_time() >= nextSample) {
            int64 lag = (i + 1) - (MixerHarness::NotificationsHandled() - handledAtStart);
            result->maxLag = lag > result->maxLag ? lag : result->maxLag;
            nextSample += 100000;
        }
    }
    result->streamSeconds = double(system_time() - start) / 1e6;
    return total;
}

bool FadersShow(MixerHarness& mixer, const int32 expected[16], const bool touched[16], int32* wrong)
{
    int32 values[16];
    mixer.FaderValues(values);
    *wrong = 0;
    for (int32 channel = 0; channel < 16; channel++) {
        if (touched[channel] && values[channel] != expected[channel])
            (*wrong)++;
    }
    return *wrong == 0;
}

Result Run(MixerHarness& mixer, CountingConsumer& out, const Scenario& scenario,
           const Options& options, int salt, bool extras = true)
{
    Result result;
    mixer.ShowStripExtras(extras);
    mixer.Sync();
    int32 before[16];
    mixer.FaderValues(before);
    int64 outBefore = out.Count();
    Snapshot start = Take(mixer);
    TaskTimes tasksBefore = TaskTimes::Now();

    int32 lastValues[16];
    mixer.FaderValues(lastValues);
    result.sent = Stream(mixer, scenario, options, salt, lastValues, &result);
    bigtime_t ended = system_time();
    Snapshot streamed = Take(mixer);
    result.busiest = TaskTimes::Now().Busiest(tasksBefore, 3);

    if (out.WaitFor(outBefore + result.sent, kSettleTimeout))
        result.passedAfter = double(out.Last() - ended) / 1e6;

    bool touched[16] = {};
    for (int32 channel = 0; channel < 16; channel++)
        touched[channel] = scenario.spread || channel == 0 || channel == scenario.lone;
    // Not shown: the faders must not move at all.
    const int32* expected = scenario.controller == kCurrentController ? lastValues : before;
    bigtime_t deadline = ended + kSettleTimeout;
    bool shown = false;
    while (!(shown = FadersShow(mixer, expected, touched, &result.wrongFaders)) &&
           system_time() < deadline)
        snooze(500);
    mixer.Sync(); // the frame with those values is presented by now
    if (shown)
        result.shownAfter = double(system_time() - ended) / 1e6;
    result.unchanged = memcmp(before, lastValues, sizeof(before)) == 0;

    Snapshot settled = Take(mixer);
    result.windowCpu = streamed.window - start.window;
    result.windowProcCpu = streamed.windowProc - start.windowProc;
    result.settleCpu = settled.window - streamed.window;
    result.processCpu = streamed.process - start.process;
    if (start.frames >= 0)
        result.frames = streamed.frames - start.frames;
    result.handled = settled.handled - start.handled;
    mixer.ShowStripExtras(true);
    return result;
}

void Print(const Scenario& scenario, const Result& r, const Result& baseline)
{
    printf("  %s\n", scenario.name);
    printf("    sent %lld CC in %.3f s (%.0f/s)\n", (long long)r.sent, r.streamSeconds,
           double(r.sent) / r.streamSeconds);
    printf("    window thread CPU during the stream: %.1f ms (%.2f %% of a core; /proc: %.0f ms)",
           r.windowCpu * 1e3, r.windowCpu / r.streamSeconds * 100, r.windowProcCpu * 1e3);
    // An idle window costs next to nothing: a ratio to that says little, so below a
    // millisecond the baseline is reported as idle.
    if (&r == &baseline)
        printf("  (baseline)\n");
    else if (baseline.windowCpu >= 1e-3)
        printf("  %.1fx the baseline\n", r.windowCpu / baseline.windowCpu);
    else
        printf("  (baseline idle: %.2f ms)\n", baseline.windowCpu * 1e3);
    printf("    window thread CPU after the stream until caught up: %.1f ms\n", r.settleCpu * 1e3);
    if (r.handled > 0)
        printf("    window thread CPU per notification handled: %.0f us\n",
               (r.windowCpu + r.settleCpu) / double(r.handled) * 1e6);
    printf("    process CPU during the stream: %.1f ms (%.1f %% of a core), %.2fx the baseline\n",
           r.processCpu * 1e3, r.processCpu / r.streamSeconds * 100,
           baseline.processCpu > 0 ? r.processCpu / baseline.processCpu : 0);
    printf("    busiest threads: %s\n", r.busiest.c_str());
    if (r.frames >= 0)
        printf("    frames presented: %lld (%.0f per second)\n", (long long)r.frames,
               double(r.frames) / r.streamSeconds);
    printf("    'nyan' handled by the window: %lld of %lld sent on the shown controller"
           " (worst lag sampled during the stream: %lld)\n",
           (long long)r.handled,
           (long long)(scenario.controller == kCurrentController ? r.sent : 0),
           (long long)r.maxLag);
    printf("    last event out of the mixer %.1f ms after the last one went in\n",
           r.passedAfter * 1e3);
    if (r.shownAfter >= 0)
        printf("    faders show the last values %.1f ms after the last event%s\n",
               r.shownAfter * 1e3, r.unchanged ? " (values were already shown before!)" : "");
    else
        printf("    FADERS DO NOT SHOW THE LAST VALUES: %d wrong after %.0f s\n", r.wrongFaders,
               double(kSettleTimeout) / 1e6);
}

void RunAll(const char* display, const Options& options)
{
    MixerHarness mixer(display);
    if (!mixer.IsReady()) {
        fprintf(stderr, "bench_mixer_follow: the application did not start on %s\n", display);
        return;
    }
    CountingConsumer* out = new CountingConsumer("mixbench out");
    out->Register();
    mixer.ConnectOutput(out);

    printf("display %s, %d CC/s for %.1f s (window thread %d)\n", display, options.rate,
           options.seconds, int(mixer.WindowClock().Tid()));
    Result results[kScenarioCount];
    for (int i = 0; i < kScenarioCount; i++)
        results[i] = Run(mixer, *out, kScenarios[i], options, 17 * (i + 1));
    // The same shown stream with the strips' numbers, readouts and activity lights off.
    Result plain = Run(mixer, *out, kScenarios[1], options, 101, false);
    for (int i = 0; i < kScenarioCount; i++)
        Print(kScenarios[i], results[i], results[kScenarios[i].baseline]);
    // The figure the window is held to: the shown controller over sixteen channels.
    const Result& shown = results[1];
    const Result& hidden = results[0];
    printf("  summary: window thread at %d CC/s over 16 channels: %.2f %% of a core shown, "
           "%.2f %% not shown (aim: at most 5 %% shown)\n",
           options.rate, shown.windowCpu / shown.streamSeconds * 100,
           hidden.windowCpu / hidden.streamSeconds * 100);
    printf("  summary: the same with numbers, readouts and lights off: %.2f %% of a core; with "
           "them %.2fx that (aim: within 1.2x)\n",
           plain.windowCpu / plain.streamSeconds * 100,
           plain.windowCpu > 0 ? shown.windowCpu / plain.windowCpu : 0);
    fflush(stdout);
    out->Release();
}

Options Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--seconds") == 0)
            options.seconds = atof(argv[i + 1]);
        else if (strcmp(argv[i], "--rate") == 0)
            options.rate = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--display") == 0)
            options.display = argv[i + 1];
    }
    if (options.seconds <= 0)
        options.seconds = 5;
    if (options.rate <= 0 || options.rate > 1000000)
        options.rate = 2000;
    return options;
}

// The application kit allows one application per process: each display gets a process.
int RunInChild(const char* display, const Options& options)
{
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        RunAll(display, options);
        fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options = Parse(argc, argv);
    if (options.display == "headless" || options.display == "both")
        RunInChild("headless", options);
    if (options.display == "sdl" || options.display == "both") {
        PrivateXvfb xvfb;
        if (!xvfb.Start()) {
            fprintf(stderr, "bench_mixer_follow: no private Xvfb, SDL display skipped\n");
            return 0;
        }
        setenv("DISPLAY", xvfb.Name().c_str(), 1);
        RunInChild("sdl", options);
        // SDL2 may back the window surface with a texture (software GL on Xvfb): once more
        // with shared memory, unless the caller chose.
        if (getenv("SDL_FRAMEBUFFER_ACCELERATION") == nullptr) {
            setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
            printf("with SDL_FRAMEBUFFER_ACCELERATION=0:\n");
            RunInChild("sdl", options);
        }
    }
    return 0;
}
