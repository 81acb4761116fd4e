#include <FrameClock.h>
#include <OS.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TarvoNotifier.h"

namespace {

// What the window would get, in order; it refuses while `fRefusing` holds.
struct Window
{
    std::mutex lock;
    std::vector<std::pair<int8, int8>> posted;
    std::vector<uint32> traced;
    std::atomic<bool> refusing{false};
    std::atomic<int> refused{0};

    TarvoNotifier::Poster Poster()
    {
        return [this](int8 channel, int8 value) {
            if (refusing.load()) {
                refused++;
                return false;
            }
            std::lock_guard<std::mutex> guard(lock);
            posted.push_back({channel, value});
            return true;
        };
    }
    TarvoNotifier::Tracer Tracer()
    {
        return [this](uint8 device, uint8 lsb, uint8 msb) {
            std::lock_guard<std::mutex> guard(lock);
            traced.push_back((uint32(device) << 16) | (lsb << 8) | msb);
        };
    }
    // Waits until the last master value posted is `value` (or the patience is over).
    bool WaitForMaster(int8 value)
    {
        for (bigtime_t deadline = system_time() + 5000000; system_time() < deadline;) {
            {
                std::lock_guard<std::mutex> guard(lock);
                for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
                    if (it->first == TarvoNotifier::kMasterChannel) {
                        if (it->second == value)
                            return true;
                        break;
                    }
                }
            }
            snooze(1000);
        }
        return false;
    }
};

TEST(NotifierTest, BurstsCoalesceAndTheLastValuesArrive)
{
    Window window;
    TarvoNotifier notifier(window.Poster(), window.Tracer());
    // Two writers at once, while the window takes nothing.
    window.refusing = true;
    std::thread other([&] {
        for (int i = 0; i < 20000; i++)
            notifier.Channel(static_cast<int8>(i % 16));
    });
    for (int i = 0; i < 20000; i++)
        notifier.Master(static_cast<int8>(i % 100));
    other.join();
    notifier.Master(101);
    for (int i = 0; i < 500 && window.refused.load() == 0; i++)
        snooze(1000);
    window.refusing = false;
    ASSERT_TRUE(window.WaitForMaster(101));
    notifier.Stop();
    // Every channel came, and the refused messages did not pile up: a burst is at most one
    // message per channel and one for the master, however long.
    std::vector<int> perChannel(16, 0);
    for (const auto& [channel, value] : window.posted) {
        if (channel >= 0)
            perChannel[channel]++;
    }
    for (int channel = 0; channel < 16; channel++)
        EXPECT_GE(perChannel[channel], 1) << channel;
    EXPECT_LT(window.posted.size(), 17u * 50u);
}

TEST(NotifierTest, AResetsNotificationsComeInOrderWithTheLatestMasterValue)
{
    Window window;
    TarvoNotifier notifier(window.Poster(), window.Tracer());
    window.refusing = true; // so that the whole reset is taken before anything is posted
    for (int8 channel = 0; channel < 16; channel++)
        notifier.Channel(channel);
    notifier.Master(127);
    notifier.Master(64);
    notifier.MasterVolume(0x10, 0x05, 0x40);
    window.refusing = false;
    ASSERT_TRUE(window.WaitForMaster(64));
    notifier.Stop();
    std::vector<std::pair<int8, int8>> expected;
    for (int8 channel = 0; channel < 16; channel++)
        expected.push_back({channel, 0});
    expected.push_back({TarvoNotifier::kMasterChannel, 64});
    EXPECT_EQ(window.posted, expected);
    EXPECT_EQ(window.traced, std::vector<uint32>{0x100540});
}

// The mixer's side of a stream: the values the hooks record, and what the window was shown
// of them (the window reads the table when a channel's message arrives).
struct Table
{
    std::array<std::atomic<int>, 16> values{};
    std::mutex lock;
    std::condition_variable changed;
    std::array<int, 16> shown{};
    std::array<int, 16> posts{};

    Table() { shown.fill(-1); }
    TarvoNotifier::Poster Poster()
    {
        return [this](int8 channel, int8) {
            std::lock_guard<std::mutex> guard(lock);
            if (channel >= 0) {
                shown[channel] = values[channel].load();
                posts[channel]++;
            }
            changed.notify_all();
            return true;
        };
    }
    bool WaitForLastValues()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [this] {
            for (int channel = 0; channel < 16; channel++) {
                if (shown[channel] != values[channel].load())
                    return false;
            }
            return true;
        });
    }
};

TEST(NotifierTest, AStreamIsPostedOncePerFrameAndEndsOnEveryChannelsLastValue)
{
    Table table;
    bigtime_t start = system_time();
    TarvoNotifier notifier(table.Poster(), [](uint8, uint8, uint8) {});
    // Every channel changes all the time, much faster than the screen refreshes; the last
    // changes fall on different channels at different moments.
    for (int i = 0; i < 200000; i++) {
        int channel = (i * 7) % 16;
        table.values[channel].store(i % 128);
        notifier.Channel(static_cast<int8>(channel));
    }
    table.values[3].store(200);
    notifier.Channel(3);
    ASSERT_TRUE(table.WaitForLastValues());
    notifier.Stop();
    bigtime_t elapsed = system_time() - start;

    std::lock_guard<std::mutex> guard(table.lock);
    EXPECT_EQ(table.shown[3], 200);
    // Drains are a frame apart at least, and a drain posts a channel once.
    int64 frames = elapsed / BPrivate::FrameClock::kFrameInterval + 1;
    for (int channel = 0; channel < 16; channel++) {
        EXPECT_GE(table.posts[channel], 1) << channel;
        EXPECT_LE(table.posts[channel], frames) << channel;
    }
}

// A window that answers each post as `answer` says, on the notifier's thread, and keeps what
// it took; Wait() watches for a condition on that with a watchdog.
struct ScriptedWindow
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int8, int8>> posted;
    std::vector<uint32> traced;
    std::function<bool(int8 channel, int8 value)> answer = [](int8, int8) { return true; };

    TarvoNotifier::Poster Poster()
    {
        return [this](int8 channel, int8 value) {
            if (!answer(channel, value))
                return false;
            std::lock_guard<std::mutex> guard(lock);
            posted.push_back({channel, value});
            changed.notify_all();
            return true;
        };
    }
    TarvoNotifier::Tracer Tracer()
    {
        return [this](uint8 device, uint8 lsb, uint8 msb) {
            std::lock_guard<std::mutex> guard(lock);
            traced.push_back((uint32(device) << 16) | (lsb << 8) | msb);
            changed.notify_all();
        };
    }
    template <typename Condition> bool Wait(Condition done)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), done);
    }
};

TEST(NotifierTest, APostTheWindowRefusedIsTriedAgain)
{
    struct Case
    {
        bool channel;
        bool master;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        ScriptedWindow window;
        std::set<int8> refusedOnce;
        window.answer = [&](int8 channel, int8) { return !refusedOnce.insert(channel).second; };
        TarvoNotifier notifier(window.Poster(), window.Tracer());
        if (c.channel)
            notifier.Channel(3);
        if (c.master)
            notifier.Master(42);
        std::vector<std::pair<int8, int8>> expected;
        if (c.channel)
            expected.push_back({3, 0});
        if (c.master)
            expected.push_back({TarvoNotifier::kMasterChannel, 42});
        EXPECT_TRUE(window.Wait([&] { return window.posted.size() == expected.size(); }))
            << c.channel << c.master;
        notifier.Stop();
        EXPECT_EQ(window.posted, expected) << c.channel << c.master;
    }
}

TEST(NotifierTest, WhatIsTakenWhileTheWindowIsToldFollows)
{
    // The hooks go on while the notifier posts: a change taken meanwhile, on the very channel
    // being posted or of the master's value, comes in a later batch.
    ScriptedWindow window;
    TarvoNotifier* notifier = nullptr;
    int calls = 0;
    window.answer = [&](int8 channel, int8) {
        if (calls++ == 0) {
            notifier->Channel(3);
            notifier->Master(99);
        }
        return true;
    };
    TarvoNotifier running(window.Poster(), window.Tracer());
    notifier = &running;
    running.Channel(3);
    running.Master(42);
    // The master's value is read as it is posted, after channel 3's.
    std::vector<std::pair<int8, int8>> expected = {
        {3, 0}, {TarvoNotifier::kMasterChannel, 99}, {3, 0}, {TarvoNotifier::kMasterChannel, 99}};
    EXPECT_TRUE(window.Wait([&] { return window.posted.size() >= expected.size(); }));
    running.Stop();
    EXPECT_EQ(window.posted, expected);
}

TEST(NotifierTest, AFullPortBufferOfMasterVolumeLinesIsTracedWhole)
{
    // The thread is held in a post while a JACK cycle's worth of Master Volume messages
    // comes: every line is kept for it.
    ScriptedWindow window;
    std::promise<void> entered;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    bool first = true;
    window.answer = [&](int8, int8) {
        if (first) {
            first = false;
            entered.set_value();
            gate.wait();
        }
        return true;
    };
    TarvoNotifier notifier(window.Poster(), window.Tracer());
    notifier.Channel(0);
    entered.get_future().wait();
    const uint32 count = TarvoNotifier::kTracesPerPortBuffer;
    ASSERT_EQ(count, 1636u);
    for (uint32 i = 0; i < count; i++)
        notifier.MasterVolume(0x7F, i & 0x7F, (i >> 7) & 0x7F);
    open.set_value();
    EXPECT_TRUE(window.Wait([&] { return window.traced.size() == count; })) << window.traced.size();
    notifier.Stop();
    ASSERT_EQ(window.traced.size(), count);
    for (uint32 i = 0; i < count; i++)
        ASSERT_EQ(window.traced[i], 0x7F0000 | (i & 0x7F) << 8 | ((i >> 7) & 0x7F)) << i;
}

TEST(NotifierTest, WindowsShareTheThreadWithoutHoldingEachOtherBack)
{
    // Three windows' notifiers: the first refuses everything for now, the second stops while
    // the third goes on; a notifier made after every other has gone still delivers.
    ScriptedWindow refusing;
    ScriptedWindow stopping;
    ScriptedWindow going;
    std::atomic<bool> refuse{true};
    refusing.answer = [&](int8, int8) { return !refuse.load(); };
    auto first = std::make_unique<TarvoNotifier>(refusing.Poster(), refusing.Tracer());
    auto second = std::make_unique<TarvoNotifier>(stopping.Poster(), stopping.Tracer());
    auto third = std::make_unique<TarvoNotifier>(going.Poster(), going.Tracer());
    first->Channel(1);
    second->Channel(2);
    second->MasterVolume(0x10, 0x01, 0x02);
    third->Channel(3);
    EXPECT_TRUE(going.Wait([&] { return going.posted.size() == 1; }));
    // The last drain of a notifier that stops posts what it had taken.
    second->Master(5);
    second->Stop();
    std::vector<std::pair<int8, int8>> secondExpected = {{2, 0},
                                                         {TarvoNotifier::kMasterChannel, 5}};
    {
        std::lock_guard<std::mutex> guard(stopping.lock);
        EXPECT_EQ(stopping.posted, secondExpected);
        EXPECT_EQ(stopping.traced, std::vector<uint32>{0x100102});
    }
    second.reset();
    third->Master(7);
    EXPECT_TRUE(going.Wait([&] { return going.posted.size() == 2; }));
    refuse = false;
    EXPECT_TRUE(refusing.Wait([&] { return refusing.posted.size() == 1; }));
    first.reset();
    third.reset();

    ScriptedWindow later;
    TarvoNotifier notifier(later.Poster(), later.Tracer());
    notifier.Channel(9);
    EXPECT_TRUE(later.Wait([&] { return later.posted.size() == 1; }));
    notifier.Stop();
    EXPECT_EQ(later.posted, (std::vector<std::pair<int8, int8>>{{9, 0}}));
}

} // namespace
