// How long the mixer's panic takes with every note of every channel held (16 x 128 notes):
// from the command to the last message reaching the consumer behind the mixer, against a
// plain producer spraying the same 2,096 messages (2,048 Note Off, then 48 channel stops)
// to the same consumer. In-process MIDI service.
//
//   bench_mixer_panic [runs]    (default 21)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <Looper.h>
#include <MidiConsumer.h>
#include <MidiLocalProducer.h>
#include <MidiRoster.h>
#include <OS.h>

#include "CountingConsumer.h"
#include "TarvoDevice.h"

namespace {

const bigtime_t kTimeout = 30000000;
const int64 kHeld = 16 * 128;
const int64 kPanicMessages = kHeld + 16 * 3;

void HoldEveryNote(BMidiLocalProducer* feed)
{
    for (uchar channel = 0; channel < 16; channel++) {
        for (uchar note = 0; note < 128; note++)
            feed->SprayNoteOn(channel, note, 100, system_time());
    }
}

void SprayPanicBytes(BMidiLocalProducer* producer)
{
    bigtime_t now = system_time();
    for (uchar channel = 0; channel < 16; channel++) {
        for (uchar note = 0; note < 128; note++)
            producer->SprayNoteOff(channel, note, 64, now);
    }
    for (uchar channel = 0; channel < 16; channel++) {
        for (uchar controller : {120, 123, 121})
            producer->SprayControlChange(channel, controller, 0, now);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    setenv("VELVANE_MIDI", "local", 1);
    int runs = argc > 1 ? atoi(argv[1]) : 21;
    if (runs <= 0)
        runs = 21;

    BLooper* sink = new BLooper("mixbench sink");
    sink->Run();
    TarvoDevice* device = new TarvoDevice(sink, BString("Velvane"));
    BMidiLocalProducer* feed = new BMidiLocalProducer("mixbench feed");
    BMidiLocalProducer* plain = new BMidiLocalProducer("mixbench plain");
    CountingConsumer* out = new CountingConsumer("mixbench out");
    feed->Register();
    plain->Register();
    out->Register();
    if (BMidiConsumer* input = BMidiRoster::FindConsumer(device->ConsumerID())) {
        feed->Connect(input);
        input->Release();
    }
    device->Connect(out);
    plain->Connect(out);

    std::vector<double> panicTimes;
    std::vector<double> sprayTimes;
    for (int run = 0; run < runs; run++) {
        int64 before = out->Count();
        HoldEveryNote(feed);
        if (!out->WaitFor(before + kHeld, kTimeout))
            break;
        // The consumer records a note after passing it on: wait until the last is in.
        while (device->Ledger().CountHeld() < kHeld)
            snooze(100);

        before = out->Count();
        bigtime_t start = system_time();
        device->Panic();
        if (!out->WaitFor(before + kPanicMessages, kTimeout))
            break;
        panicTimes.push_back(double(out->Last() - start));

        before = out->Count();
        start = system_time();
        SprayPanicBytes(plain);
        if (!out->WaitFor(before + kPanicMessages, kTimeout))
            break;
        sprayTimes.push_back(double(out->Last() - start));
    }

    double panic = Median(panicTimes);
    double spray = Median(sprayTimes);
    printf("panic with 16 x 128 held notes (%lld messages), in-process MIDI service, median of "
           "%zu runs:\n",
           (long long)kPanicMessages, panicTimes.size());
    printf("  panic, command to last message out: %8.0f us\n", panic);
    printf("  plain spray of the same bytes:      %8.0f us\n", spray);
    printf("  ratio %.2f\n", spray > 0 ? panic / spray : 0);

    delete device;
    feed->Release();
    plain->Release();
    out->Release();
    if (sink->Lock())
        sink->Quit();
    return 0;
}
