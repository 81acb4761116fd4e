// In-process MIDI throughput: events per second from a local producer to a consumer that
// only counts them (the baseline), and through a pass-through consumer that sprays every
// event on through a second producer, as the mixer does, to the counting consumer.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

#include <MidiLocalConsumer.h>
#include <MidiLocalProducer.h>
#include <OS.h>

namespace {

constexpr int kBatch = 1000;

class Counter : public BMidiLocalConsumer
{
public:
    Counter() : BMidiLocalConsumer("counter") {}
    void NoteOn(uchar, uchar, uchar, bigtime_t) override { fCount.fetch_add(1); }
    void WaitFor(int64 count)
    {
        while (fCount.load() < count)
            snooze(20);
    }
    std::atomic<int64> fCount{0};
};

class PassThrough : public BMidiLocalConsumer
{
public:
    explicit PassThrough(BMidiLocalProducer* producer)
        : BMidiLocalConsumer("pass-through"), fProducer(producer)
    {
    }
    void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time) override
    {
        fProducer->SprayNoteOn(channel, note, velocity, time);
    }
    BMidiLocalProducer* fProducer;
};

void spray_batches(benchmark::State& state, BMidiLocalProducer* source, Counter* counter)
{
    int64 expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++)
            source->SprayNoteOn(i & 15, i & 127, 100, 0);
        expected += kBatch;
        counter->WaitFor(expected);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Direct(benchmark::State& state)
{
    BMidiLocalProducer* source = new BMidiLocalProducer("source");
    Counter* counter = new Counter;
    source->Connect(counter);
    spray_batches(state, source, counter);
    counter->Release();
    source->Release();
}
BENCHMARK(BM_Direct)->UseRealTime();

void BM_PassThrough(benchmark::State& state)
{
    BMidiLocalProducer* source = new BMidiLocalProducer("source");
    BMidiLocalProducer* output = new BMidiLocalProducer("output");
    PassThrough* pass = new PassThrough(output);
    Counter* counter = new Counter;
    source->Connect(pass);
    output->Connect(counter);
    spray_batches(state, source, counter);
    // The pass-through goes first, so that no hook sprays through a producer that is gone.
    pass->Release();
    counter->Release();
    output->Release();
    source->Release();
}
BENCHMARK(BM_PassThrough)->UseRealTime();

struct UseLocalService
{
    UseLocalService() { setenv("VELVANE_MIDI", "local", 1); }
} sUseLocalService;

} // namespace

BENCHMARK_MAIN();
