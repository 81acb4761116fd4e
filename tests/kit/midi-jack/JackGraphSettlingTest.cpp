#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <service/jack/JackGraphSettling.h>

#include "Waiting.h"

// The count of changes and passes behind the removal of a port, with the test in the place of
// the server: a settle waits for the pass owed, and the pass ends the wait.

namespace {

using BPrivate::JackGraphSettling;

// Longer than any case waits: a settle that runs out of it has missed its pass.
const bigtime_t kPatience = 20000000;

class JackGraphSettlingTest : public testing::Test
{
protected:
    void SetUp() override { fSettling.Start(kPatience); }

    // Settles on a thread of its own, and says whether it waited for a pass: by then it
    // waits, or has ended without.
    bool SettleAside()
    {
        fSettled = std::async(std::launch::async, [this] { fSettling.Settle(); });
        Eventually(
            [this] {
                return fSettling.Waits() > 0 ||
                       fSettled.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            },
            10000, 1);
        return fSettling.Waits() > 0;
    }

    bool Settled()
    {
        return fSettled.wait_for(std::chrono::microseconds(2 * kPatience)) ==
               std::future_status::ready;
    }

    JackGraphSettling fSettling;
    std::future<void> fSettled;
};

TEST_F(JackGraphSettlingTest, AChangeOwesAPassAndThePassEndsTheWait)
{
    fSettling.Changed();
    ASSERT_TRUE(SettleAside()) << "a settle after a change did not wait for the pass";
    fSettling.Passed();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(fSettling.Overdue(), 0u) << "the pass did not wake the settle";
}

TEST_F(JackGraphSettlingTest, OnePassCoversEveryChangeBeforeIt)
{
    fSettling.Changed();
    fSettling.Changed();
    fSettling.Passed();
    EXPECT_FALSE(SettleAside());
    ASSERT_TRUE(Settled());

    // A change after the pass owes the next one.
    fSettling.Changed();
    ASSERT_TRUE(SettleAside());
    fSettling.Passed();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(fSettling.Waits(), 1u);
    EXPECT_EQ(fSettling.Overdue(), 0u);
}

TEST_F(JackGraphSettlingTest, NothingChangedNothingOwed)
{
    EXPECT_FALSE(SettleAside());
    ASSERT_TRUE(Settled());
}

} // namespace
