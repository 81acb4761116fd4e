#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <atomic>
#include <cstdint>

// A reader/writer lock: any number of readers at once, or one writer, who may lock again
// (for writing or reading) without blocking on itself. A writer that arrives while readers
// are inside holds back new readers and waits only for those already inside. Uncontended,
// locking and unlocking cost one atomic addition each and no semaphore call.
class MultiLocker
{
public:
    MultiLocker();
    virtual ~MultiLocker();

    status_t InitCheck() const { return fInitStatus.load(std::memory_order_relaxed); }

    bool ReadLock();
    bool ReadUnlock();
    bool WriteLock();
    bool WriteUnlock();

    // True when the calling thread holds the write lock. The stack page and the thread id
    // used for the answer are stored where the pointers are not NULL.
    bool IsWriteLocked(uintptr_t* stackPage = NULL, thread_id* thread = NULL);
    // Readers are not tracked: true whenever the lock is usable or being used.
    bool IsReadLocked() const;

    // Reader registration exists only in debugging builds.
    void register_thread();
    void unregister_thread();

private:
    static constexpr int32 kMaxReaders = 100000;

    // Atomic for the same reason as the writer's members below: a destructor on one thread
    // and a late caller on another must not race on it.
    std::atomic<status_t> fInitStatus;
    int32 fReaderBalance;
    sem_id fReadSem;
    sem_id fWriteSem;
    int32 fWriterCount;
    sem_id fWriterLock;
    // Written only by the writer; other threads read them only to learn that they are not
    // the writer. Relaxed atomics keep those reads free of data races without ordering cost.
    std::atomic<int32> fWriterNesting;
    std::atomic<thread_id> fWriterThread;
    // The full page number: on a 64-bit address space a 32-bit page number could make two
    // threads' stacks look alike.
    std::atomic<uintptr_t> fWriterStackPage;
};
