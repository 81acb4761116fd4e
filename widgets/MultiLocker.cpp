#include "MultiLocker.h"

#include <Debug.h>

namespace {

constexpr uintptr_t kPageSize = 4096;
constexpr auto kRelaxed = std::memory_order_relaxed;

bool wait_for(sem_id sem, int32 count)
{
    return acquire_sem_etc(sem, count, B_DO_NOT_RESCHEDULE, B_INFINITE_TIMEOUT) == B_OK;
}

bool release(sem_id sem, int32 count)
{
    return release_sem_etc(sem, count, B_DO_NOT_RESCHEDULE) == B_OK;
}

} // namespace

MultiLocker::MultiLocker()
    : fInitStatus(B_NO_INIT), fReaderBalance(0), fReadSem(-1), fWriteSem(-1), fWriterCount(0),
      fWriterLock(-1), fWriterNesting(0), fWriterThread(-1), fWriterStackPage(0)
{
    fReadSem = create_sem(0, "ReadSem");
    fWriteSem = create_sem(0, "WriteSem");
    fWriterLock = create_sem(0, "WriterLock");
    if (fReadSem >= 0 && fWriteSem >= 0 && fWriterLock >= 0)
        fInitStatus.store(B_OK, kRelaxed);
}

MultiLocker::~MultiLocker()
{
    // Waits until every reader and writer has left, unless we are the writer already.
    if (!IsWriteLocked())
        WriteLock();
    fInitStatus.store(B_NO_INIT, kRelaxed);
    delete_sem(fReadSem);
    delete_sem(fWriteSem);
    delete_sem(fWriterLock);
}

bool MultiLocker::IsWriteLocked(uintptr_t* stackPage, thread_id* thread)
{
    if (fInitStatus.load(kRelaxed) != B_OK)
        return false;

    int32 local = 0;
    uintptr_t page = reinterpret_cast<uintptr_t>(&local) / kPageSize;
    thread_id self = 0;
    bool writer = page == fWriterStackPage.load(kRelaxed);
    if (!writer) {
        self = find_thread(NULL);
        writer = self == fWriterThread.load(kRelaxed);
    }
    if (stackPage != NULL)
        *stackPage = page;
    if (thread != NULL)
        *thread = self;
    return writer;
}

bool MultiLocker::IsReadLocked() const
{
    return fInitStatus.load(kRelaxed) != B_NO_INIT;
}

bool MultiLocker::ReadLock()
{
    if (fInitStatus.load(kRelaxed) != B_OK)
        return false;
    if (IsWriteLocked()) {
        fWriterNesting.fetch_add(1, kRelaxed);
        return true;
    }
    if (atomic_add(&fReaderBalance, 1) >= 0)
        return true;
    // A writer holds or waits for the lock: it lets us in at its outermost unlock.
    return wait_for(fReadSem, 1);
}

bool MultiLocker::ReadUnlock()
{
    if (IsWriteLocked()) {
        fWriterNesting.fetch_sub(1, kRelaxed);
        return true;
    }
    // Readers are not tracked, but the balance counts every one that holds or waits: when
    // it counts none, this unlock has no lock to match. Taking a unit it does not own would
    // make every later reader wait for a writer that never comes.
    int32 balance = atomic_get(&fReaderBalance);
    for (;;) {
        int32 readers = balance >= 0 ? balance : balance + kMaxReaders;
        if (readers == 0) {
            debugger("Non-reader attempting to ReadUnlock()\n");
            return false;
        }
        int32 found = atomic_test_and_set(&fReaderBalance, balance - 1, balance);
        if (found == balance)
            break;
        balance = found;
    }
    if (balance >= 0)
        return true;
    // A writer waits for the readers that were inside when it arrived.
    return release(fWriteSem, 1);
}

bool MultiLocker::WriteLock()
{
    if (fInitStatus.load(kRelaxed) != B_OK)
        return false;

    uintptr_t stackPage = 0;
    thread_id thread = -1;
    if (IsWriteLocked(&stackPage, &thread)) {
        fWriterNesting.fetch_add(1, kRelaxed);
        return true;
    }
    if (atomic_add(&fWriterCount, 1) > 0 && !wait_for(fWriterLock, 1))
        return false;

    int32 readers = atomic_add(&fReaderBalance, -kMaxReaders);
    if (readers > 0 && !wait_for(fWriteSem, readers))
        return false;

    fWriterThread.store(thread, kRelaxed);
    fWriterStackPage.store(stackPage, kRelaxed);
    return true;
}

bool MultiLocker::WriteUnlock()
{
    if (!IsWriteLocked()) {
        debugger("Non-writer attempting to WriteUnlock()\n");
        return false;
    }
    if (fWriterNesting.load(kRelaxed) > 0) {
        fWriterNesting.fetch_sub(1, kRelaxed);
        return true;
    }

    int32 queuedReaders = atomic_add(&fReaderBalance, kMaxReaders) + kMaxReaders;
    if (queuedReaders > 0 && !release(fReadSem, queuedReaders))
        return false;

    fWriterThread.store(-1, kRelaxed);
    fWriterStackPage.store(0, kRelaxed);

    if (atomic_add(&fWriterCount, -1) > 1)
        return release(fWriterLock, 1);
    return true;
}

void MultiLocker::register_thread()
{
    debugger("register_thread should never be called unless in DEBUG mode!\n");
}

void MultiLocker::unregister_thread()
{
    debugger("unregister_thread should never be called unless in DEBUG mode!\n");
}
