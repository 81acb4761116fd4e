// Frames that the mixer adds on JACK, against a direct connection between the same two external
// ports, measured in the same cycles: one source sends 1,000 Note Ons, one a cycle at a random
// frame, to a sink straight, to one through the mixer's device (TarvoDevice), to one through a
// pass-through consumer that runs its hooks on its own thread (the way every consumer went
// before real-time-safe ones ran theirs inside the cycle), and, where jalv and x42's MIDI
// channel filter are installed, to one through that plugin. At periods of 64, 256 and 1024
// frames, idle and then with every core kept busy by stress-ng (when installed). Then one cycle
// with the source's whole port buffer full of three-byte events, through the mixer. Prints
// figures; never fails on a time.
//
//     bench_mixer_jack [--periods 64,256,1024] [--events 1000] [--no-load] [--no-realtime]
//
// The server runs with real-time scheduling unless told not to, as players run it.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiRoster.h>
#include <MidiRosterState.h>
#include <OS.h>
#include <String.h>

#include "JackServer.h"
#include "TarvoDevice.h"

namespace {

// The number has to fit in note and velocity: 128 notes by velocities 1 to 127 give 16,256 values,
// so 16,000 stays inside. The last one, 15999, travels as note 127 with velocity 125.
constexpr int kMaxEvents = 16000;
const char kFilterURI[] = "http://gareus.org/oss/lv2/midifilter#channelfilter";

// The frame an event was sent or received at, by its number (note and velocity carry it).
struct FrameLog
{
    // Indexed by event number, with -1 for one not sent or not received. Atomic because JACK's
    // process thread writes entries that the main thread reads.
    std::atomic<int64> frames[kMaxEvents];
    std::atomic<int> count{0};
    void Reset()
    {
        for (auto& frame : frames)
            frame.store(-1);
        count.store(0);
    }
};

// Undoes the packing in _Send(): note 5 with velocity 3 gives 5 + 128 * 2 = 261. The channel is
// ignored, so the burst may spread over sixteen of them. Velocity 0 gives -1, since MIDI treats
// such a Note On as a Note Off.
int event_id(const jack_midi_event_t& event)
{
    if (event.size != 3 || (event.buffer[0] & 0xF0) != 0x90 || event.buffer[2] == 0)
        return -1;
    return event.buffer[1] + 128 * (event.buffer[2] - 1);
}

// A raw client: a source with one output, or a sink with one input.
class Client
{
public:
    bool Open(const char* name, bool source)
    {
        jack_status_t status;
        // JackNoStartServer makes this fail when no server runs, rather than launch one whose
        // settings run_period() did not choose.
        fClient = jack_client_open(name, JackNoStartServer, &status);
        if (fClient == nullptr)
            return false;
        fSource = source;
        fPort = jack_port_register(fClient, source ? "out" : "in", JACK_DEFAULT_MIDI_TYPE,
                                   source ? JackPortIsOutput : JackPortIsInput, 0);
        fLog.Reset();
        // The callbacks, the port and fSource are all set before jack_activate(), because
        // _Process() may run as soon as the client is active.
        jack_set_process_callback(fClient, _Process, this);
        jack_set_xrun_callback(fClient, _XRun, this);
        return fPort != nullptr && jack_activate(fClient) == 0;
    }
    void Close()
    {
        if (fClient != nullptr)
            jack_client_close(fClient);
        fClient = nullptr;
    }
    std::string PortName() const { return jack_port_name(fPort); }

    // Source: `count` events, one a cycle, at the given offsets.
    void SendOnePerCycle(const std::vector<jack_nframes_t>& offsets)
    {
        // fSending is stored last: while it is zero, _Send() touches neither fOffsets nor fNext.
        // For the same reason the previous batch must have ended before another is given.
        fOffsets = offsets;
        fLog.Reset();
        fNext.store(0);
        fSending.store(static_cast<int>(offsets.size()));
    }
    // Source: the whole port buffer of three-byte events in the next cycle.
    void SendBurst()
    {
        // The log is emptied before the flag goes up; the other way round, the reset could wipe
        // frames that the callback had just written.
        fLog.Reset();
        fBurst.store(true);
    }

    jack_client_t* fClient = nullptr;
    jack_port_t* fPort = nullptr;
    bool fSource = false;
    FrameLog fLog;
    // Events still to go out; zero tells measure() that the batch has been sent.
    std::atomic<int> fSending{0};
    std::atomic<bool> fBurst{false};
    std::atomic<int> fBurstSize{0};
    std::atomic<int64> fBurstCycle{-1};
    std::atomic<int> fXRuns{0};
    // Sink: the cycles in which events arrived, first and last.
    std::atomic<int64> fFirstCycle{-1};
    std::atomic<int64> fLastCycle{-1};

private:
    static int _XRun(void* data)
    {
        static_cast<Client*>(data)->fXRuns.fetch_add(1);
        return 0;
    }

    static int _Process(jack_nframes_t frames, void* data)
    {
        Client* self = static_cast<Client*>(data);
        // The frame time at which this cycle began, common to the clients running in it. An
        // event's offset added to it gives a figure that can be subtracted between source and
        // sink.
        jack_nframes_t start = jack_last_frame_time(self->fClient);
        void* buffer = jack_port_get_buffer(self->fPort, frames);
        if (self->fSource)
            self->_Send(buffer, start, frames);
        else
            self->_Receive(buffer, start);
        return 0;
    }

    void _Send(void* buffer, jack_nframes_t start, jack_nframes_t frames)
    {
        // JACK wants an output buffer cleared in each cycle before it is written; without this,
        // old events could go out again.
        jack_midi_clear_buffer(buffer);
        if (fBurst.load()) {
            int count = 0;
            // Ends when three more bytes no longer fit in the port buffer, or when the log is
            // full.
            while (jack_midi_max_event_size(buffer) >= 3 && count < kMaxEvents) {
                // Sixteen events share a frame, and the offset never goes down, as JACK takes
                // events in time order only. Event 200 gets frame 12, channel bits 8, note 72 and
                // velocity 2. Events that would fall past the period pile up on its last frame.
                jack_nframes_t offset = std::min<jack_nframes_t>(count / 16, frames - 1);
                jack_midi_data_t* bytes = jack_midi_event_reserve(buffer, offset, 3);
                if (bytes == nullptr)
                    break;
                bytes[0] = 0x90 | (count % 16);
                bytes[1] = count % 128;
                bytes[2] = 1 + count / 128;
                fLog.frames[count].store(start + offset);
                count++;
            }
            fBurstSize.store(count);
            fBurstCycle.store(start);
            // Lowered last, because burst() waits for this flag and then reads fBurstSize.
            fBurst.store(false);
            return;
        }
        if (fSending.load() <= 0)
            return;
        int id = fNext.load();
        // Keeps the event inside the cycle even if the server's period is shorter than the one the
        // offsets were drawn for.
        jack_nframes_t offset = std::min(fOffsets[id], frames - 1);
        jack_midi_data_t* bytes = jack_midi_event_reserve(buffer, offset, 3);
        // Without room the number is still used up, but its log entry stays at -1 and figures_of()
        // leaves it out.
        if (bytes != nullptr) {
            bytes[0] = 0x90;
            bytes[1] = id % 128;
            bytes[2] = 1 + id / 128;
            fLog.frames[id].store(start + offset);
        }
        fNext.store(id + 1);
        // Goes down only after the log entry is stored, so zero means that the last event is
        // logged too.
        fSending.fetch_sub(1);
    }

    void _Receive(void* buffer, jack_nframes_t start)
    {
        uint32 count = jack_midi_get_event_count(buffer);
        for (uint32 i = 0; i < count; i++) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0)
                continue;
            int id = event_id(event);
            if (id < 0 || id >= kMaxEvents)
                continue;
            // The frame is stored before the count rises, so whoever waits on the count finds the
            // frames in place. An event that arrives twice overwrites its frame and is counted
            // twice.
            fLog.frames[id].store(start + event.time);
            fLog.count.fetch_add(1);
            if (fFirstCycle.load() < 0)
                fFirstCycle.store(start);
            fLastCycle.store(start);
        }
    }

    std::vector<jack_nframes_t> fOffsets;
    std::atomic<int> fNext{0};
};

// The kit's consumer on its own thread, passing every Note On on as the mixer does.
class ThreadPassThrough : public BMidiLocalConsumer
{
public:
    // Keeps a plain pointer to the producer without releasing it, so the producer must outlive the
    // hooks; run_period() releases this consumer first.
    explicit ThreadPassThrough(BMidiLocalProducer* out) : BMidiLocalConsumer("Thread IN"), fOut(out)
    {
    }
    void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override
    {
        fOut->SprayNoteOn(channel, note, velocity, time);
    }

private:
    BMidiLocalProducer* fOut;
};

// Looks about once a millisecond, with patience in microseconds. The condition is tested before
// the deadline, so one that already holds costs no wait; false means that time ran out.
bool wait_until(const std::function<bool()>& condition, bigtime_t patience)
{
    for (bigtime_t deadline = system_time() + patience; !condition();) {
        if (system_time() > deadline)
            return false;
        snooze(1000);
    }
    return true;
}

bool connect(jack_client_t* client, const std::string& from, const std::string& to)
{
    // A client that has just registered its ports may not take connections yet.
    int result = jack_connect(client, from.c_str(), to.c_str());
    // Up to 50 more tries, 100 ms apart, make about five seconds. EEXIST means that the connection
    // is already there, which serves as well.
    for (int i = 0; i < 50 && result != 0 && result != EEXIST; i++) {
        snooze(100000);
        result = jack_connect(client, from.c_str(), to.c_str());
    }
    if (result != 0 && result != EEXIST)
        printf("  cannot connect %s -> %s\n", from.c_str(), to.c_str());
    return result == 0 || result == EEXIST;
}

// A child process, ended (and reaped) with the object.
class Child
{
public:
    // True says only that fork() worked. If execvp() then fails, the child ends with 127 and the
    // caller is not told, so callers look for the program first.
    bool Start(const std::vector<std::string>& arguments, bool keepInput)
    {
        int input[2];
        if (keepInput && pipe(input) != 0)
            return false;
        fPid = fork();
        if (fPid == 0) {
            // Has the kernel kill the child if the bench dies before ~Child() can run.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (keepInput)
                dup2(input[0], STDIN_FILENO);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // _exit() leaves alone the copy of the bench's unwritten output that the child got
            // from fork(); exit() would print it again.
            _exit(127);
        }
        if (keepInput) {
            close(input[0]);
            fInput = input[1]; // kept open: jalv reads commands until it ends
        }
        return fPid > 0;
    }
    ~Child()
    {
        // SIGTERM gets 100 polls of 20 ms, about two seconds, to work. SIGKILL cannot be ignored,
        // so the last waitpid() does not wait on a stubborn child.
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            for (int i = 0; i < 100 && waitpid(fPid, nullptr, WNOHANG) == 0; i++)
                snooze(20000);
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        if (fInput >= 0)
            close(fInput);
    }

private:
    pid_t fPid = -1;
    int fInput = -1;
};

struct Path
{
    const char* name;
    Client* sink;
};

struct Figures
{
    int measured = 0;
    long median = 0;
    long min = 0;
    long max = 0;
};

// Pairs the two logs by event number and skips a number missing from either, so `measured` below
// `events` shows loss. With no pairs at all, the figures stay zero.
Figures figures_of(const Client& source, const Client& sink, int events)
{
    std::vector<long> latencies;
    for (int id = 0; id < events; id++) {
        int64 sent = source.fLog.frames[id].load();
        int64 received = sink.fLog.frames[id].load();
        if (sent >= 0 && received >= 0)
            latencies.push_back(static_cast<long>(received - sent));
    }
    Figures figures;
    figures.measured = static_cast<int>(latencies.size());
    if (latencies.empty())
        return figures;
    std::sort(latencies.begin(), latencies.end());
    // With an even count this is the upper of the two middle values: index 500 of 1,000.
    figures.median = latencies[latencies.size() / 2];
    figures.min = latencies.front();
    figures.max = latencies.back();
    return figures;
}

// The first path must be the direct connection, since its median is what the others are compared
// with. Callers connect the paths beforehand.
void measure(Client& source, const std::vector<Path>& paths, int events, jack_nframes_t period,
             const char* condition)
{
    // Seeded with the period, so the idle and busy runs at one period use the same offsets.
    std::mt19937 random(period);
    std::vector<jack_nframes_t> offsets;
    for (int i = 0; i < events; i++)
        offsets.push_back(std::uniform_int_distribution<jack_nframes_t>(0, period - 1)(random));
    // The sinks are emptied before the source starts, or early arrivals would be erased.
    for (const Path& path : paths)
        path.sink->fLog.Reset();
    source.SendOnePerCycle(offsets);
    // Four times the nominal length plus five seconds, in microseconds: 1,000 events at 256 frames
    // take 5.3 s, which allows 26.3 s. The int64 keeps the product from overflowing.
    bigtime_t patience = 4 * int64(events) * period * 1000000 / 48000 + 5000000;
    wait_until([&] { return source.fSending.load() <= 0; }, patience);
    for (const Path& path : paths)
        wait_until([&] { return path.sink->fLog.count.load() >= events; }, 2000000);
    Figures direct = figures_of(source, *paths[0].sink, events);
    printf("  %-5s %-30s %5s %8s %8s %10s %14s\n", condition, "path", "events", "median", "max-min",
           "added", "added/period");
    for (const Path& path : paths) {
        Figures figures = figures_of(source, *path.sink, events);
        // Both medians contain whatever the direct route costs, so the difference is what the path
        // adds. 256 frames added at a period of 256 prints as 1.000, one whole cycle.
        long added = figures.median - direct.median;
        printf("  %-5s %-30s %5d %8ld %8ld %10ld %14.3f\n", condition, path.name, figures.measured,
               figures.median, figures.max - figures.min, added, double(added) / period);
    }
}

// Needs the mixer path connected and no batch under way. Xruns are counted as the rise over the
// totals taken here, since the counters run for the client's whole life.
void burst(Client& source, Client& sink)
{
    int xruns = source.fXRuns.load() + sink.fXRuns.load();
    sink.fLog.Reset();
    sink.fFirstCycle.store(-1);
    sink.fLastCycle.store(-1);
    source.SendBurst();
    wait_until([&] { return !source.fBurst.load(); }, 5000000);
    int size = source.fBurstSize.load();
    wait_until([&] { return sink.fLog.count.load() >= size; }, 5000000);
    // Leaves time for duplicates and late xruns to show up after the expected count is reached.
    snooze(200000);
    int arrived = sink.fLog.count.load();
    // A lost event cannot match by accident: the sink holds -1 for it, while the source holds a
    // real frame for each number below `size`.
    int sameFrame = 0;
    for (int id = 0; id < size; id++)
        sameFrame += sink.fLog.frames[id].load() == source.fLog.frames[id].load();
    printf("  full port buffer through the mixer: %d three-byte events sent in one cycle, %d "
           "arrived (%.3f), %d at their own frame, in %lld cycle(s), %d lost, %d xruns\n",
           size, arrived, size > 0 ? double(arrived) / size : 0.0, sameFrame,
           sink.fFirstCycle.load() < 0
               ? 0LL
               : (long long)((sink.fLastCycle.load() - sink.fFirstCycle.load()) /
                                 jack_get_buffer_size(sink.fClient) +
                             1),
           size - arrived, source.fXRuns.load() + sink.fXRuns.load() - xruns);
}

// `owner` goes into a regular expression anchored at both ends of the client name, so a longer
// name does not match. Gives the first port found, or an empty string.
std::string find_port(jack_client_t* client, const std::string& owner, unsigned long flags)
{
    std::string found;
    const char** names =
        jack_get_ports(client, ("^" + owner + ":").c_str(), JACK_DEFAULT_MIDI_TYPE, flags);
    if (names != nullptr && names[0] != nullptr)
        found = names[0];
    jack_free(names);
    return found;
}

// Runs in a forked child of main(). A server or client that does not start is reported as a skip
// and still returns 0.
int run_period(int period, int events, bool load, bool realTime)
{
    JackServer& server = JackServer::Default();
    server.SetPeriod(period);
    server.SetRealTime(realTime);
    std::string reason;
    if (!server.Start(&reason)) {
        printf("period %d: skipped: %s\n", period, reason.c_str());
        return 0;
    }
    setenv("VELVANE_MIDI", "jack", 1);
    // Each client holds its log of 16,000 eight-byte frames by value, so these five take about 640
    // KB of stack; raising kMaxEvents raises that.
    Client source, direct, mixer, thread, filter;
    if (!source.Open("bench-source", true) || !direct.Open("bench-direct", false) ||
        !mixer.Open("bench-mixer", false) || !thread.Open("bench-thread", false) ||
        !filter.Open("bench-x42", false) || BMidiRoster::MidiRoster() == NULL) {
        printf("period %d: skipped: the JACK clients did not start\n", period);
        server.Stop();
        return 0;
    }
    printf("period %d frames at 48000 Hz (JACK dummy driver, %s)\n", period,
           realTime ? "real-time scheduling" : "no real-time scheduling");
    // The port names below take the kit's endpoints to appear under a JACK client named after this
    // program.
    std::string self = program_invocation_short_name;
    jack_client_t* c = source.fClient;
    // Stays first in the list, as measure() takes it for the baseline. The other paths join only
    // if both their connections succeed, so a broken one is not measured.
    std::vector<Path> paths = {{"direct connection", &direct}};

    std::unique_ptr<TarvoDevice> device(new TarvoDevice(nullptr, BString("Velvane")));
    if (connect(c, source.PortName(), self + ":Velvane IN") &&
        connect(c, self + ":Velvane OUT", mixer.PortName()))
        paths.push_back({"through the mixer", &mixer});

    BMidiLocalProducer* threadOut = new BMidiLocalProducer("Thread OUT");
    ThreadPassThrough* threadIn = new ThreadPassThrough(threadOut);
    threadOut->Register();
    threadIn->Register();
    if (connect(c, source.PortName(), self + ":Thread IN") &&
        connect(c, self + ":Thread OUT", thread.PortName()))
        paths.push_back({"hooks on the consumer's thread", &thread});

    Child jalv;
    if (!find_program("jalv").empty() &&
        jalv.Start({"jalv", "-x", "-n", "x42-filter", kFilterURI}, true)) {
        std::string in, out;
        // jalv registers its ports some time after it is started, so both are polled for up to
        // five seconds.
        wait_until(
            [&] {
                in = find_port(c, "x42-filter", JackPortIsInput);
                out = find_port(c, "x42-filter", JackPortIsOutput);
                return !in.empty() && !out.empty();
            },
            5000000);
        if (!in.empty() && !out.empty() && connect(c, source.PortName(), in) &&
            connect(c, out, filter.PortName()))
            paths.push_back({"x42 channel filter in jalv", &filter});
        else
            printf("  x42's channel filter did not start in jalv\n");
    } else {
        printf("  jalv is not installed: no x42 channel filter\n");
    }
    connect(c, source.PortName(), direct.PortName());
    snooze(200000);

    measure(source, paths, events, period, "idle");
    if (load && !find_program("stress-ng").empty()) {
        // Twice the nominal length plus five seconds: 1,000 events at 256 frames give 10 + 5 = 15.
        // Leaving this block ends the load early, so the burst runs without it.
        int seconds = int(2 * int64(events) * period / 48000) + 5;
        Child stress;
        stress.Start({"stress-ng", "--cpu", "0", "--timeout", std::to_string(seconds) + "s"},
                     false);
        snooze(1000000);
        measure(source, paths, events, period, "busy");
    } else if (load) {
        printf("  stress-ng is not installed: no figures with every core busy\n");
    }
    burst(source, mixer);

    // Taken down from the users to what they use: endpoints and device, then the roster's state,
    // then the raw clients, and the server last.
    threadIn->Release();
    threadOut->Release();
    device.reset();
    BPrivate::MidiRosterState::Default().Shutdown();
    for (Client* client : {&source, &direct, &mixer, &thread, &filter})
        client->Close();
    server.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> periods = {64, 256, 1024};
    int events = 1000;
    bool load = true;
    bool realTime = true;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--periods") == 0 && i + 1 < argc) {
            periods.clear();
            for (char* item = strtok(argv[++i], ","); item != nullptr; item = strtok(NULL, ","))
                periods.push_back(atoi(item));
        } else if (strcmp(argv[i], "--events") == 0 && i + 1 < argc) {
            // Keeps event numbers inside the log; text that is not a number reads as 0 and becomes
            // 1.
            events = std::clamp(atoi(argv[++i]), 1, kMaxEvents);
        } else if (strcmp(argv[i], "--no-load") == 0) {
            load = false;
        } else if (strcmp(argv[i], "--no-realtime") == 0) {
            realTime = false;
        } else {
            fprintf(stderr,
                    "usage: %s [--periods 64,256,1024] [--events 1000] [--no-load] "
                    "[--no-realtime]\n",
                    argv[0]);
            return 2;
        }
    }
    // Each period in a process of its own: the roster's service starts once per process.
    for (int period : periods) {
        // Output still buffered at the fork would be printed by both processes. The child flushes
        // its own, as _exit() does not.
        fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            int status = run_period(period, events, load, realTime);
            fflush(stdout);
            _exit(status);
        }
        // Waits for each child, so two periods never measure at the same time.
        waitpid(child, nullptr, 0);
    }
    return 0;
}
