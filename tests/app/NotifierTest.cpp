#include <OS.h>

#include <atomic>
#include <mutex>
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

} // namespace
