#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <MidiServiceKeeper.h>
#include <OS.h>
#include <service/local/LocalMidiService.h>

#include "StderrTap.h"
#include "Waiting.h"

using BPrivate::MidiService;
using BPrivate::MidiServiceEntry;
using BPrivate::MidiServiceKeeper;

// The keeper while its service comes and goes, with a service whose availability the test
// scripts answer by answer, and a pause that only notes its length: what the keeper waits
// between tries is seen whole, and no case sits a pause out.

namespace {

std::mutex sLock;
std::deque<bool> sAnswers; // what the next calls of available() say, in turn
std::vector<bigtime_t> sPauses;
bool sEnding = false;

bool scripted_available()
{
    std::lock_guard<std::mutex> guard(sLock);
    if (sAnswers.empty())
        return false;
    bool answer = sAnswers.front();
    sAnswers.pop_front();
    return answer;
}

MidiService* create_local()
{
    return new BPrivate::LocalMidiService;
}

const MidiServiceEntry kServices[] = {
    {"scripted", scripted_available, create_local, "Scripted", "the scripted server"},
    {NULL, NULL, NULL, NULL, NULL},
};

class MidiServiceKeeperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* forced = getenv("VELVANE_MIDI");
        fForced = forced != NULL ? forced : "";
        setenv("VELVANE_MIDI", "scripted", 1);
        std::lock_guard<std::mutex> guard(sLock);
        sAnswers.clear();
        sPauses.clear();
        sEnding = false;
    }

    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> guard(sLock);
            sEnding = true;
        }
        fKeeper.End();
        if (fForced.empty())
            unsetenv("VELVANE_MIDI");
        else
            setenv("VELVANE_MIDI", fForced.c_str(), 1);
    }

    static void Answer(std::initializer_list<bool> answers)
    {
        std::lock_guard<std::mutex> guard(sLock);
        sAnswers.insert(sAnswers.end(), answers);
    }

    static std::vector<bigtime_t> Pauses()
    {
        std::lock_guard<std::mutex> guard(sLock);
        return sPauses;
    }

    // Once the script is spent, the keeper would try on and on: it waits to be woken.
    static void Pause(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                      bigtime_t pause)
    {
        bool spent;
        {
            std::lock_guard<std::mutex> guard(sLock);
            sPauses.push_back(pause);
            spent = sAnswers.empty() && !sEnding;
        }
        if (spent)
            wake.wait(lock);
    }

    // Reached, after `losses` losses.
    bool Reached(int losses = 0)
    {
        return Eventually([&] { return fRemoved.load() == losses && fKeeper.Reachable(); }, 10000,
                          5);
    }

    std::string fForced;
    std::unique_ptr<MidiService> fService;
    std::atomic<int> fRemoved{0};
    std::atomic<int> fToldFirst{0}; // removals the terminal had heard of before
    StderrTap fTap;
    MidiServiceKeeper fKeeper{
        kServices, nullptr,
        [this](std::unique_ptr<MidiService> service) { fService = std::move(service); },
        [this] {
            if (fTap.Text().find("has gone") != std::string::npos)
                fToldFirst++;
            fService.reset();
            fRemoved++;
        },
        Pause};
};

TEST_F(MidiServiceKeeperTest, PausesGrowWhileNoServiceComesAndBeginAgainAfterALoss)
{
    const bigtime_t kFirst = 100000;
    // Refused at the start and three times more before it comes.
    Answer({false, false, false, false, true});
    ASSERT_TRUE(fKeeper.Begin());
    ASSERT_TRUE(Reached());
    EXPECT_EQ(Pauses(), (std::vector<bigtime_t>{kFirst, 2 * kFirst, 4 * kFirst, 8 * kFirst}));

    Answer({false, true});
    fKeeper.Lost();
    ASSERT_TRUE(Reached(1));
    // The loss is told before the service is taken away, however long that takes.
    EXPECT_EQ(fToldFirst.load(), 1) << fTap.Text();
    EXPECT_EQ(Pauses(), (std::vector<bigtime_t>{kFirst, 2 * kFirst, 4 * kFirst, 8 * kFirst, kFirst,
                                                2 * kFirst}));
}

TEST_F(MidiServiceKeeperTest, PausesStopGrowingAtTwoSeconds)
{
    Answer({false, false, false, false, false, false, false, true});
    ASSERT_TRUE(fKeeper.Begin());
    ASSERT_TRUE(Reached());
    EXPECT_EQ(Pauses(),
              (std::vector<bigtime_t>{100000, 200000, 400000, 800000, 1600000, 2000000, 2000000}));
}

} // namespace
