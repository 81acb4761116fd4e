#pragma once

#include <SupportDefs.h>

typedef int32 sem_id;
typedef int32 thread_id;
typedef int32 team_id;
typedef int32 port_id;

typedef int32 (*thread_func)(void* data);

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Flags of acquire_sem_etc() and release_sem_etc().
enum : uint32
{
    B_CAN_INTERRUPT = 0x01,
    B_DO_NOT_RESCHEDULE = 0x02,
    B_CHECK_PERMISSION = 0x04,
    B_TIMEOUT = 0x08,
    B_RELATIVE_TIMEOUT = 0x08,
    B_ABSOLUTE_TIMEOUT = 0x10,
};

// Thread priorities.
enum : int32
{
    B_IDLE_PRIORITY = 0,
    B_LOWEST_ACTIVE_PRIORITY = 1,
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
    B_URGENT_PRIORITY = 110,
    B_REAL_TIME_PRIORITY = 120,
};

constexpr int32 B_OS_NAME_LENGTH = 32;

// Counting semaphores. Waiters are served in arrival order; a waiter that asks for n units
// waits until n are available. Deleting a semaphore wakes its waiters with B_BAD_SEM_ID.
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* count);

// Threads start suspended: resume_thread() (or wait_for_thread()) lets them run.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// With B_RELATIVE_TIMEOUT, gives up after `timeout` microseconds with B_TIMED_OUT (0 only
// asks whether the thread has ended); without, waits as wait_for_thread() does.
status_t wait_for_thread_etc(thread_id thread, uint32 flags, bigtime_t timeout,
                             status_t* exitValue);
status_t rename_thread(thread_id thread, const char* newName);
status_t get_thread_name(thread_id thread, char* name, size_t size);
// find_thread(NULL) is the caller's own id, read from thread-local data.
thread_id find_thread(const char* name);

// Atomic operations on plain integers; each returns the value before the operation.
inline int32 atomic_add(int32* value, int32 addValue)
{
    return __atomic_fetch_add(value, addValue, __ATOMIC_SEQ_CST);
}
inline int32 atomic_and(int32* value, int32 andValue)
{
    return __atomic_fetch_and(value, andValue, __ATOMIC_SEQ_CST);
}
inline int32 atomic_or(int32* value, int32 orValue)
{
    return __atomic_fetch_or(value, orValue, __ATOMIC_SEQ_CST);
}
inline int32 atomic_get(int32* value)
{
    return __atomic_load_n(value, __ATOMIC_SEQ_CST);
}
inline int32 atomic_set(int32* value, int32 newValue)
{
    return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST);
}
// Stores newValue only when the value is testAgainst; returns the value found.
inline int32 atomic_test_and_set(int32* value, int32 newValue, int32 testAgainst)
{
    __atomic_compare_exchange_n(value, &testAgainst, newValue, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return testAgainst;
}
inline int64 atomic_add64(int64* value, int64 addValue)
{
    return __atomic_fetch_add(value, addValue, __ATOMIC_SEQ_CST);
}

// Monotonic time in microseconds.
bigtime_t system_time();
status_t snooze(bigtime_t microseconds);
status_t snooze_until(bigtime_t time, int timeBase);

enum
{
    B_SYSTEM_TIMEBASE = 0
};
