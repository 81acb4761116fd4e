// JACK pass-through latency: frames added by a consumer that sprays each event on through a
// producer (as the mixer does), against a direct connection between the same two external
// ports, over 1,000 events in one run; then a burst of as many three-byte events as one
// port buffer holds, through the pass-through, counting losses and xruns. Prints figures;
// never fails on a time.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiRoster.h>
#include <MidiRosterState.h>
#include <OS.h>

#include "JackServer.h"

namespace {

// Main starts a JACK server, opens two raw clients in this process and joins them first port to
// port, then through a kit consumer and producer. Its thread posts a request in atomics, the
// source's process callback carries it out and clears it, and the sink's callback appends what
// arrives, while main polls for both. Sent and received times are absolute JACK frames, so one can
// be subtracted from the other. Only one request may be pending at a time, since a second would
// overwrite the first.
constexpr int kEvents = 1000;

// A raw client with one output and one input. The process callback sends a request (one
// event at an offset, or a full buffer of them) and keeps the frames at which events were
// sent and received.
class BenchClient
{
public:
    // Needs a running server, as JackNoStartServer keeps JACK from launching one. Ports and
    // callbacks are set up before jack_activate, because _Process may run as soon as that is
    // called. JACK keeps `this`, so the object must stay where it is until Close().
    bool Open(const char* name)
    {
        jack_status_t status;
        fClient = jack_client_open(name, JackNoStartServer, &status);
        if (fClient == nullptr)
            return false;
        fOut = jack_port_register(fClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        fIn = jack_port_register(fClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(fClient, _Process, this);
        jack_set_xrun_callback(fClient, _XRun, this);
        return jack_activate(fClient) == 0;
    }
    void Close()
    {
        if (fClient != nullptr)
            jack_client_close(fClient);
        fClient = nullptr;
    }

    // One Note On at `offset` in the next cycle; returns the frame it went out at.
    void RequestOne(int offset, uint8 note)
    {
        // The request goes last: a callback that sees 1 then also sees this note and offset.
        fNote.store(note);
        fOffset.store(offset);
        fRequest.store(1);
    }
    void RequestBurst() { fRequest.store(2); }
    // The callback clears the request after storing its result, so fSentFrame or fBurstSize may be
    // read once this is true.
    bool Done() const { return fRequest.load() == 0; }

    jack_client_t* fClient = nullptr;
    jack_port_t* fOut = nullptr;
    jack_port_t* fIn = nullptr;
    std::atomic<int> fRequest{0};
    std::atomic<int> fOffset{0};
    std::atomic<uint8> fNote{0};
    std::atomic<jack_nframes_t> fSentFrame{0};
    std::atomic<int> fBurstSize{0};
    std::atomic<int> fXRuns{0};

    // Received events, written by the process thread only.
    static constexpr int kMaxReceived = 1 << 16;
    // At four bytes a frame and one a note, the two arrays take 320 KiB per client, and main keeps
    // both clients on its stack.
    jack_nframes_t fReceivedFrames[kMaxReceived];
    uint8 fReceivedNotes[kMaxReceived];
    std::atomic<int> fReceived{0};

private:
    static int _XRun(void* data)
    {
        static_cast<BenchClient*>(data)->fXRuns.fetch_add(1);
        return 0;
    }

    static int _Process(jack_nframes_t frames, void* data)
    {
        BenchClient* self = static_cast<BenchClient*>(data);
        // First frame of the current cycle. Event times are offsets into the cycle, so start 10240
        // and offset 100 give frame 10340.
        jack_nframes_t start = jack_last_frame_time(self->fClient);
        void* out = jack_port_get_buffer(self->fOut, frames);
        // A MIDI output buffer has to be cleared in every cycle, even with nothing to send, or old
        // events could go out again.
        jack_midi_clear_buffer(out);
        int request = self->fRequest.load();
        if (request == 1) {
            jack_midi_data_t* bytes = jack_midi_event_reserve(out, self->fOffset.load(), 3);
            if (bytes != nullptr) {
                bytes[0] = 0x90;
                bytes[1] = self->fNote.load();
                bytes[2] = 100;
                self->fSentFrame.store(start + self->fOffset.load());
            }
            self->fRequest.store(0);
        } else if (request == 2) {
            // Until the buffer is full, at offsets that never go back.
            int count = 0;
            while (jack_midi_max_event_size(out) >= 3) {
                jack_midi_data_t* bytes =
                    jack_midi_event_reserve(out, std::min<int>(count / 16, frames - 1), 3);
                if (bytes == nullptr)
                    break;
                bytes[0] = 0x90 | (count % 16);
                // The note numbers the event modulo 128, which main uses to check the order.
                bytes[1] = count % 128;
                // Runs from 1 to 127 and then starts again at 1, never 0, which would make the
                // event a Note Off.
                bytes[2] = 1 + count % 127;
                count++;
            }
            self->fBurstSize.store(count);
            self->fRequest.store(0);
        }
        void* in = jack_port_get_buffer(self->fIn, frames);
        uint32 count = jack_midi_get_event_count(in);
        for (uint32 i = 0; i < count; i++) {
            jack_midi_event_t event;
            int index = self->fReceived.load();
            if (jack_midi_event_get(&event, in, i) != 0 || index >= kMaxReceived)
                continue;
            self->fReceivedFrames[index] = start + event.time;
            self->fReceivedNotes[index] = event.size > 1 ? event.buffer[1] : 0;
            // Published after both arrays are written, so a reader that sees the new count can
            // read the entry below it. When the arrays are full, events are dropped and the count
            // stands still.
            self->fReceived.store(index + 1);
        }
        return 0;
    }
};

// The mixer's way through: every Note On sprayed on at once with its own time stamp.
class PassThrough : public BMidiLocalConsumer
{
public:
    explicit PassThrough(BMidiLocalProducer* producer)
        : BMidiLocalConsumer("bench IN"), fProducer(producer)
    {
    }
    void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override
    {
        fProducer->SprayNoteOn(channel, note, velocity, time);
        fCount.fetch_add(1);
    }
    // Not owned: the producer has to outlive this consumer's last hook call.
    BMidiLocalProducer* fProducer;
    std::atomic<int> fCount{0};
};

// Polls every 100 microseconds and gives up after `patience`, also in microseconds (two seconds by
// default). The condition is tested before the deadline, so one that already holds succeeds at
// once.
bool wait_until(const std::function<bool()>& condition, bigtime_t patience = 2000000)
{
    bigtime_t deadline = system_time() + patience;
    while (!condition()) {
        if (system_time() > deadline)
            return false;
        snooze(100);
    }
    return true;
}

struct Figures
{
    int measured = 0;
    double mean = 0;
    long min = 0;
    long max = 0;
};

Figures measure(BenchClient& source, BenchClient& sink)
{
    // The fixed seed gives both routes the same sequence of offsets, so they differ only in the
    // path taken.
    std::mt19937 random(1);
    jack_nframes_t frames = jack_get_buffer_size(source.fClient);
    std::vector<long> latencies;
    for (int i = 0; i < kEvents; i++) {
        // The index at which the next arrival will be stored, taken before the request so that a
        // quick arrival is not missed.
        int before = sink.fReceived.load();
        source.RequestOne(std::uniform_int_distribution<int>(0, frames - 1)(random), i % 128);
        // An event that times out is left out of the figures and shows only as a lower `measured`.
        if (!wait_until([&] { return source.Done() && sink.fReceived.load() > before; }))
            continue;
        // Frames are unsigned, so both are widened first to let a difference come out negative.
        latencies.push_back(long(sink.fReceivedFrames[before]) - long(source.fSentFrame.load()));
    }
    Figures figures;
    figures.measured = latencies.size();
    if (latencies.empty())
        return figures;
    double sum = 0;
    for (long latency : latencies)
        sum += latency;
    figures.mean = sum / latencies.size();
    figures.min = *std::min_element(latencies.begin(), latencies.end());
    figures.max = *std::max_element(latencies.begin(), latencies.end());
    return figures;
}

void print(const char* what, const Figures& figures)
{
    printf("%-34s %4d events  mean %7.1f  min %5ld  max %5ld  spread %ld frames\n", what,
           figures.measured, figures.mean, figures.min, figures.max, figures.max - figures.min);
}

} // namespace

int main()
{
    std::string reason;
    JackServer& server = JackServer::Default();
    if (!server.Start(&reason)) {
        printf("skipped: %s\n", reason.c_str());
        // A machine without a usable JACK server counts as skipped, not failed, hence the zero
        // status.
        return 0;
    }
    setenv("VELVANE_MIDI", "jack", 1);
    BenchClient source, sink;
    if (!source.Open("bench-source") || !sink.Open("bench-sink") ||
        BMidiRoster::MidiRoster() == NULL) {
        printf("skipped: the JACK clients did not start\n");
        server.Stop();
        return 0;
    }
    jack_nframes_t frames = jack_get_buffer_size(source.fClient);
    printf("JACK dummy driver, %u frames per period at %u Hz\n", frames,
           jack_get_sample_rate(source.fClient));

    jack_connect(source.fClient, "bench-source:out", "bench-sink:in");
    snooze(50000);
    Figures direct = measure(source, sink);
    // Left in place, the direct connection would deliver a second copy of each event and hide the
    // longer route.
    jack_disconnect(source.fClient, "bench-source:out", "bench-sink:in");

    BMidiLocalProducer* producer = new BMidiLocalProducer("bench OUT");
    PassThrough* consumer = new PassThrough(producer);
    producer->Register();
    consumer->Register();
    std::string client = program_invocation_short_name;
    // JACK names ports "client:port"; the kit's client is expected to bear the executable's short
    // name.
    jack_connect(source.fClient, "bench-source:out", (client + ":bench IN").c_str());
    jack_connect(source.fClient, (client + ":bench OUT").c_str(), "bench-sink:in");
    snooze(50000);
    Figures passThrough = measure(source, sink);

    // Read before the burst, so that it covers only the single events.
    int handled = consumer->fCount.load();
    print("direct connection", direct);
    print("through the kit's pass-through", passThrough);
    printf("the pass-through's hook ran %d times for %d events sent\n", handled, kEvents);
    printf("added by the pass-through: %.1f frames (%.2f periods), spread %ld frames\n",
           passThrough.mean - direct.mean, (passThrough.mean - direct.mean) / frames,
           passThrough.max - passThrough.min);

    // A full port buffer of three-byte events in one cycle, through the pass-through.
    int before = sink.fReceived.load();
    int xruns = source.fXRuns.load();
    source.RequestBurst();
    wait_until([&] { return source.Done(); });
    int burst = source.fBurstSize.load();
    wait_until([&] { return sink.fReceived.load() - before >= burst; }, 5000000);
    // Leaves time for stragglers before the final count.
    snooze(100000);
    int arrived = sink.fReceived.load() - before;
    printf("xruns seen by the sink during the whole run: %d\n", sink.fXRuns.load());
    int inOrder = 0;
    // Compares by position: if event 10 is lost, place 10 holds note 11, and the places after it
    // stop matching too.
    for (int i = 0; i < arrived && i < burst; i++)
        inOrder += sink.fReceivedNotes[before + i] == i % 128;
    printf("burst of %d three-byte events in one cycle: %d arrived (%d in order), %d lost, "
           "%d xruns\n",
           burst, arrived, inOrder, burst - arrived, source.fXRuns.load() - xruns);

    // The consumer goes before the producer it sprays through, and the server stops only after
    // both raw clients have closed.
    consumer->Release();
    producer->Release();
    BPrivate::MidiRosterState::Default().Shutdown();
    source.Close();
    sink.Close();
    server.Stop();
    return 0;
}
