// Message passing of the application kit against the plainest alternative, measured in the
// same run: a std::mutex + std::condition_variable queue between two threads.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

namespace {

constexpr int32 kCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY;
constexpr int kBatch = 1000;

// Counts what it dispatched; the posting thread watches the count.
class CountingLooper : public BLooper
{
public:
    CountingLooper() : BLooper("bench", B_NORMAL_PRIORITY, kCapacity) {}
    void MessageReceived(BMessage* message) override
    {
        fSum += message->GetInt32("marrowfern:channel", 0);
        fCount.fetch_add(1, std::memory_order_release);
    }
    std::atomic<int64> fCount{0};
    int64 fSum = 0;
};

// The baseline: the same one-field payload through a bounded queue of the same capacity.
class PlainQueue
{
public:
    struct Item
    {
        uint32 what;
        int32 channel;
    };

    PlainQueue()
        : fThread([this] {
              for (;;) {
                  std::unique_lock<std::mutex> guard(fLock);
                  fChanged.wait(guard, [this] { return fStop || !fItems.empty(); });
                  if (fItems.empty())
                      return;
                  Item item = fItems.front();
                  fItems.pop_front();
                  fChanged.notify_all();
                  guard.unlock();
                  fSum += item.channel;
                  fCount.fetch_add(1, std::memory_order_release);
              }
          })
    {
    }
    ~PlainQueue()
    {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fStop = true;
        }
        fChanged.notify_all();
        fThread.join();
    }
    void Post(Item item)
    {
        std::unique_lock<std::mutex> guard(fLock);
        fChanged.wait(guard, [this] { return fItems.size() < size_t(kCapacity); });
        fItems.push_back(item);
        fChanged.notify_all();
    }
    std::atomic<int64> fCount{0};

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<Item> fItems;
    bool fStop = false;
    int64 fSum = 0;
    std::thread fThread;
};

void wait_for(const std::atomic<int64>& count, int64 value)
{
    while (count.load(std::memory_order_acquire) < value)
        std::this_thread::yield();
}

BMessage one_field_message()
{
    BMessage message('nyan');
    message.AddInt8("marrowfern:channel", 3);
    return message;
}

// One message posted, then wait until it was dispatched: the cost of a single hand-over.
void BM_Looper_PostToDispatch(benchmark::State& state)
{
    auto* looper = new CountingLooper;
    looper->Run();
    BMessage message = one_field_message();
    int64 sent = 0;
    for (auto _ : state) {
        looper->PostMessage(&message);
        wait_for(looper->fCount, ++sent);
    }
    looper->Lock();
    looper->Quit();
}

void BM_PlainQueue_PostToDispatch(benchmark::State& state)
{
    PlainQueue queue;
    int64 sent = 0;
    for (auto _ : state) {
        queue.Post({'nyan', 3});
        wait_for(queue.fCount, ++sent);
    }
}

// Batches through a full port: messages per second when the poster runs ahead.
void BM_Looper_Throughput(benchmark::State& state)
{
    auto* looper = new CountingLooper;
    looper->Run();
    BMessenger messenger(looper);
    BMessage message = one_field_message();
    int64 sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++)
            messenger.SendMessage(&message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
        sent += kBatch;
        wait_for(looper->fCount, sent);
    }
    state.SetItemsProcessed(sent);
    looper->Lock();
    looper->Quit();
}

void BM_PlainQueue_Throughput(benchmark::State& state)
{
    PlainQueue queue;
    int64 sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i++)
            queue.Post({'nyan', 3});
        sent += kBatch;
        wait_for(queue.fCount, sent);
    }
    state.SetItemsProcessed(sent);
}

BMessage three_field_message()
{
    BMessage message('Zmco');
    message.AddInt32("be:producer", 12);
    message.AddInt32("be:consumer", 34);
    message.AddString("be:type", "producer");
    return message;
}

void BM_Message_FlattenUnflatten(benchmark::State& state)
{
    BMessage message = three_field_message();
    std::vector<char> buffer(message.FlattenedSize());
    for (auto _ : state) {
        message.Flatten(buffer.data(), buffer.size());
        BMessage copy;
        copy.Unflatten(buffer.data(), buffer.size(), BMessage::kDropPointers);
        benchmark::DoNotOptimize(copy.what);
    }
}

// Baselines for the flattening: copying the message, and writing the same three values
// into a fixed struct and back.
void BM_Message_Copy(benchmark::State& state)
{
    BMessage message = three_field_message();
    for (auto _ : state) {
        BMessage copy(message);
        benchmark::DoNotOptimize(copy.what);
    }
}

void BM_PlainStruct_Serialize(benchmark::State& state)
{
    struct Request
    {
        uint32 what;
        int32 producer;
        int32 consumer;
        char type[16];
    } request = {'Zmco', 12, 34, "producer"};
    char buffer[sizeof(Request)];
    for (auto _ : state) {
        std::memcpy(buffer, &request, sizeof(request));
        benchmark::DoNotOptimize(buffer);
        Request back;
        std::memcpy(&back, buffer, sizeof(back));
        benchmark::DoNotOptimize(back.what);
    }
}

BENCHMARK(BM_Looper_PostToDispatch)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainQueue_PostToDispatch)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Looper_Throughput)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainQueue_Throughput)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Message_FlattenUnflatten)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Message_Copy)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainStruct_Serialize)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
