#include <OS.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {
int32 report_own_id(void* data)
{
    *static_cast<thread_id*>(data) = find_thread(nullptr);
    return 42;
}
} // namespace

TEST(ThreadTest, SpawnedThreadWaitsForResumeAndReturnsItsValue)
{
    thread_id seen = -1;
    thread_id thread = spawn_thread(report_own_id, "reader", B_NORMAL_PRIORITY, &seen);
    ASSERT_GT(thread, 0);
    snooze(10000);
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(find_thread("reader"), thread);
    char name[B_OS_NAME_LENGTH];
    EXPECT_EQ(get_thread_name(thread, name, sizeof(name)), B_OK);
    EXPECT_STREQ(name, "reader");
    EXPECT_EQ(resume_thread(thread), B_OK);
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 42);
    EXPECT_EQ(seen, thread);
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_BAD_THREAD_ID);
}

TEST(ThreadTest, WaitingResumesASuspendedThread)
{
    thread_id seen = -1;
    thread_id thread = spawn_thread(report_own_id, "suspended", B_LOW_PRIORITY, &seen);
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 42);
}

namespace {
int32 wait_for_release(void* data)
{
    return acquire_sem(*static_cast<sem_id*>(data));
}
} // namespace

// Asking with no time to wait leaves a running thread waitable, and reaps one that ended.
TEST(ThreadTest, WaitingWithATimeoutAsksWithoutReaping)
{
    sem_id gate = create_sem(0, "gate");
    thread_id thread = spawn_thread(wait_for_release, "gated", B_NORMAL_PRIORITY, &gate);
    ASSERT_EQ(resume_thread(thread), B_OK);
    status_t exitValue = -1;
    EXPECT_EQ(wait_for_thread_etc(thread, B_RELATIVE_TIMEOUT, 0, &exitValue), B_TIMED_OUT);
    EXPECT_EQ(exitValue, -1);
    EXPECT_EQ(wait_for_thread_etc(thread, B_RELATIVE_TIMEOUT, 1000, &exitValue), B_TIMED_OUT);
    release_sem(gate);
    EXPECT_EQ(wait_for_thread_etc(thread, B_RELATIVE_TIMEOUT, B_INFINITE_TIMEOUT, &exitValue),
              B_OK);
    EXPECT_EQ(exitValue, B_OK);
    EXPECT_EQ(wait_for_thread_etc(thread, B_RELATIVE_TIMEOUT, 0, &exitValue), B_BAD_THREAD_ID);
    delete_sem(gate);
}

TEST(ThreadTest, FindThreadIsStableForForeignThreads)
{
    thread_id self = find_thread(nullptr);
    EXPECT_GT(self, 0);
    EXPECT_EQ(find_thread(nullptr), self);
    EXPECT_EQ(find_thread("no such thread"), B_NAME_NOT_FOUND);
    EXPECT_EQ(resume_thread(-5), B_BAD_THREAD_ID);
}

TEST(ThreadTest, AtomicAddReturnsThePreviousValue)
{
    int32 value = 5;
    EXPECT_EQ(atomic_add(&value, -100000), 5);
    EXPECT_EQ(value, -99995);
}

TEST(ThreadTest, SnoozeWaitsAtLeastTheTime)
{
    bigtime_t start = system_time();
    snooze(5000);
    EXPECT_GE(system_time() - start, 5000);
}
