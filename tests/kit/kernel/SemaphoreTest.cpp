#include <OS.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(SemaphoreTest, CountsUnitsAndTimesOut)
{
    sem_id sem = create_sem(2, "units");
    ASSERT_GE(sem, 0);
    EXPECT_EQ(acquire_sem_etc(sem, 2, 0, 0), B_OK);
    int32 count = -99;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    bigtime_t start = system_time();
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 20000), B_TIMED_OUT);
    EXPECT_GE(system_time() - start, 20000);
    EXPECT_EQ(release_sem_etc(sem, 3, B_DO_NOT_RESCHEDULE), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 3, B_DO_NOT_RESCHEDULE, B_INFINITE_TIMEOUT), B_OK);
    EXPECT_EQ(delete_sem(sem), B_OK);
    EXPECT_EQ(delete_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
    EXPECT_LT(create_sem(-1, "negative"), 0);
}

TEST(SemaphoreTest, WaiterForSeveralUnitsWakesWhenAllArrive)
{
    sem_id sem = create_sem(0, "several");
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        EXPECT_EQ(acquire_sem_etc(sem, 3, 0, 0), B_OK);
        done = true;
    });
    release_sem(sem);
    release_sem(sem);
    snooze(20000);
    EXPECT_FALSE(done);
    release_sem(sem);
    waiter.join();
    EXPECT_TRUE(done);
    delete_sem(sem);
}

TEST(SemaphoreTest, DeletionWakesEveryWaiterWithBadSemID)
{
    sem_id sem = create_sem(0, "doomed");
    std::vector<std::thread> waiters;
    std::atomic<int> woken{0};
    for (int i = 0; i < 4; i++) {
        waiters.emplace_back([&] {
            if (acquire_sem(sem) == B_BAD_SEM_ID)
                woken++;
        });
    }
    int32 count = 0;
    while (get_sem_count(sem, &count) == B_OK && count > -4)
        snooze(1000);
    EXPECT_EQ(delete_sem(sem), B_OK);
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(woken, 4);
}

TEST(SemaphoreTest, WaitersAreServedInArrivalOrder)
{
    sem_id sem = create_sem(0, "fifo");
    std::vector<int> order;
    std::mutex orderLock;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; i++) {
        waiters.emplace_back([&, i] {
            acquire_sem(sem);
            std::lock_guard<std::mutex> guard(orderLock);
            order.push_back(i);
        });
        int32 count = 0;
        while (get_sem_count(sem, &count) == B_OK && count > -(i + 1))
            snooze(500);
    }
    for (int i = 0; i < 3; i++) {
        release_sem(sem);
        while (true) {
            std::lock_guard<std::mutex> guard(orderLock);
            if (order.size() == static_cast<size_t>(i + 1))
                break;
        }
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    delete_sem(sem);
}
