// Events per second through the mixer's input and output (TarvoConsumer spraying through
// TarvoProducer) against the same chain with a plain consumer that re-sprays every event
// through a plain producer, with no mixer logic. Both run on the in-process MIDI service:
//
//   feed producer -> [mixer | re-sprayer] -> counting consumer
//
//   bench_mixer_passthrough [events per run] [runs]    (defaults 200000 and 5)

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <Looper.h>
#include <Message.h>
#include <MidiConsumer.h>
#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiProducer.h>
#include <MidiRoster.h>
#include <OS.h>

#include "CountingConsumer.h"
#include "TarvoDevice.h"

namespace {

const bigtime_t kTimeout = 60000000;

// Takes the mixer's notifications, as the window would, and only counts them.
class NotificationSink : public BLooper
{
public:
    NotificationSink() : BLooper("mixbench sink") { Run(); }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'nyan')
            fCount.fetch_add(1, std::memory_order_relaxed);
        else
            BLooper::MessageReceived(message);
    }
    std::atomic<int64> fCount{0};
};

// The baseline: passes every event on at once and does nothing else.
class ReSprayer : public BMidiLocalConsumer
{
public:
    explicit ReSprayer(BMidiLocalProducer* producer)
        : BMidiLocalConsumer("mixbench respray"), fProducer(producer)
    {
    }
    void ControlChange(uchar channel, uchar controller, uchar value, bigtime_t time) override
    {
        fProducer->SprayControlChange(channel, controller, value, time);
    }
    void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override
    {
        fProducer->SprayNoteOn(channel, note, velocity, time);
    }
    void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time) override
    {
        fProducer->SprayNoteOff(channel, note, velocity, time);
    }

private:
    BMidiLocalProducer* fProducer;
};

enum workload
{
    kOtherController,
    kShownController,
    kNotes
};
const char* const kWorkloadNames[] = {
    "CC 1 (recorded, not shown)",
    "CC 7 (recorded and notified)",
    "Note On / Note Off",
};

void Spray(BMidiLocalProducer* feed, workload kind, int64 count)
{
    for (int64 i = 0; i < count; i++) {
        uchar channel = uchar(i % 16);
        uchar value = uchar(i % 128);
        bigtime_t now = system_time();
        if (kind == kOtherController)
            feed->SprayControlChange(channel, 1, value, now);
        else if (kind == kShownController)
            feed->SprayControlChange(channel, 7, value, now);
        else if (i % 2 == 0)
            feed->SprayNoteOn(channel, 60, uchar(value | 1), now);
        else
            feed->SprayNoteOff(channel, 60, 64, now);
    }
}

// A chain between a feed and a counter; the middle is the mixer or the baseline.
struct Chain
{
    BMidiLocalProducer* feed = nullptr;
    CountingConsumer* out = nullptr;

    Chain()
    {
        feed = new BMidiLocalProducer("mixbench feed");
        out = new CountingConsumer("mixbench out");
        feed->Register();
        out->Register();
    }
    ~Chain()
    {
        feed->Release();
        out->Release();
    }

    // Events per second, from the first spray until the last event reached the counter.
    double Measure(workload kind, int64 count)
    {
        int64 before = out->Count();
        bigtime_t start = system_time();
        Spray(feed, kind, count);
        if (!out->WaitFor(before + count, kTimeout))
            return 0;
        return double(count) / (double(out->Last() - start) / 1e6);
    }
};

struct MixerChain : Chain
{
    NotificationSink* sink = new NotificationSink;
    TarvoDevice* device = new TarvoDevice(sink, BString("Velvane"));

    MixerChain()
    {
        if (BMidiConsumer* input = BMidiRoster::FindConsumer(device->ConsumerID())) {
            feed->Connect(input);
            input->Release();
        }
        device->Connect(out);
    }
    ~MixerChain()
    {
        delete device;
        if (sink->Lock())
            sink->Quit();
    }
};

struct BaselineChain : Chain
{
    BMidiLocalProducer* producer = new BMidiLocalProducer("mixbench respray out");
    ReSprayer* middle = new ReSprayer(producer);

    BaselineChain()
    {
        producer->Register();
        middle->Register();
        feed->Connect(middle);
        producer->Connect(out);
    }
    ~BaselineChain()
    {
        feed->Disconnect(middle);
        middle->Release();
        producer->Release();
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    setenv("VELVANE_MIDI", "local", 1);
    int64 count = argc > 1 ? atoll(argv[1]) : 200000;
    int runs = argc > 2 ? atoi(argv[2]) : 5;
    if (count <= 0 || runs <= 0) {
        fprintf(stderr, "usage: bench_mixer_passthrough [events per run] [runs]\n");
        return 1;
    }
    MixerChain mixer;
    BaselineChain baseline;
    printf("pass-through, in-process MIDI service, %lld events per run, median of %d runs\n",
           (long long)count, runs);
    for (workload kind : {kOtherController, kShownController, kNotes}) {
        std::vector<double> mixerRates;
        std::vector<double> baselineRates;
        int64 notifiedBefore = mixer.sink->fCount.load();
        // Alternating, so that a slow phase of the machine hits both alike.
        for (int run = 0; run < runs; run++) {
            baselineRates.push_back(baseline.Measure(kind, count));
            mixerRates.push_back(mixer.Measure(kind, count));
        }
        snooze(100000);
        int64 notified = mixer.sink->fCount.load() - notifiedBefore;
        double mixerRate = Median(mixerRates);
        double baselineRate = Median(baselineRates);
        auto [mixerLow, mixerHigh] = std::minmax_element(mixerRates.begin(), mixerRates.end());
        auto [baseLow, baseHigh] = std::minmax_element(baselineRates.begin(), baselineRates.end());
        printf("  %-30s mixer %8.0f/s (%.0f..%.0f)   baseline %8.0f/s (%.0f..%.0f)   ratio %.2f",
               kWorkloadNames[kind], mixerRate, *mixerLow, *mixerHigh, baselineRate, *baseLow,
               *baseHigh, baselineRate > 0 ? mixerRate / baselineRate : 0);
        if (kind == kShownController)
            printf("   ('nyan' delivered: %lld of %lld)", (long long)notified,
                   (long long)(count * runs));
        printf("\n");
    }
    return 0;
}
