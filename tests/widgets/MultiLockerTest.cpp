/*
 * Drives the MultiLocker readers-writer lock from several threads and checks who gets in, who
 * waits and what is reported on misuse. LockUnderTest finds the lock's semaphores by id, so a test
 * can wait until a thread is really blocked before it goes on, and Actor then moves that thread
 * past its checkpoints one step at a time. DebuggerReports gathers the misuse messages in the
 * file-wide sReports list while it lives. The load test at the end drops this scripting and lets
 * free-running threads share one plain counter.
 */
#include <MultiLocker.h>

#include <Debug.h>
#include <Errors.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex sReportLock;
std::vector<std::string> sReports;

// Runs on the thread that called debugger(), which in some tests is a helper thread, so the list
// is guarded by sReportLock.
void record_report(const char* message)
{
    std::lock_guard<std::mutex> guard(sReportLock);
    sReports.emplace_back(message);
}

// Collects debugger() reports instead of stopping the process.
class DebuggerReports
{
public:
    // The list outlives the object, so it is emptied here and a test sees just its own messages.
    // Tests declare this object before the lock, so the hook is still in place while the lock is
    // destroyed.
    DebuggerReports() : fPrevious(set_debugger_hook(record_report)) { sReports.clear(); }
    ~DebuggerReports() { set_debugger_hook(fPrevious); }

    std::vector<std::string> Taken()
    {
        std::lock_guard<std::mutex> guard(sReportLock);
        return sReports;
    }

private:
    debugger_hook fPrevious;
};

// The lock's semaphores are private; their ids follow the probe's, in creation order
// ("ReadSem", "WriteSem", "WriterLock"), since nothing else creates semaphores meanwhile.
// Through them a test learns for certain that a thread is waiting, without guessing times.
struct LockUnderTest
{
    // Readers block here while a writer holds the lock or waits for readers to leave.
    sem_id readSem;
    // A writer blocks here, asking for one unit per reader still inside.
    sem_id writeSem;
    // A further writer queues here while another one holds the lock.
    sem_id writerLock;
    // Owned. A test that destroys the lock itself must set this to NULL first, so that the
    // destructor deletes nothing.
    MultiLocker* locker;

    LockUnderTest()
    {
        // The probe exists just for its id and must come before the lock: if it gets 100, the
        // lock's semaphores are 101, 102 and 103.
        sem_id probe = create_sem(0, "probe");
        delete_sem(probe);
        locker = new MultiLocker;
        readSem = probe + 1;
        writeSem = probe + 2;
        writerLock = probe + 3;
    }
    ~LockUnderTest() { delete locker; }

    // Units that waiters still need from a semaphore: how many threads (or readers) wait.
    int32 Waiting(sem_id sem) const
    {
        // A count of -3 means three units are asked for and not yet given, so the result is 3;
        // zero or spare units give 0. A deleted semaphore gives -1, which matches no number of
        // waiters.
        int32 count = 0;
        if (get_sem_count(sem, &count) != B_OK)
            return -1;
        return count < 0 ? -count : 0;
    }

    // Polls without a time limit, so it belongs where the units are certain to be asked for.
    void AwaitWaiting(sem_id sem, int32 units) const
    {
        while (Waiting(sem) != units)
            snooze(100);
    }
};

// A thread that runs one step at a time when told, and reports when each step is done.
class Actor
{
public:
    // The body usually captures the test's locals by reference, so the thread has to end before
    // they do. An actor paused in Reached() needs its Go() first, or this join never returns.
    ~Actor() { Join(); }

    void Start(std::function<void(Actor&)> body)
    {
        fThread = std::thread([this, body] { body(*this); });
    }
    void Join()
    {
        if (fThread.joinable())
            fThread.join();
    }
    // Called by the actor: marks a step done, then waits until told to go on.
    void Reached(int step)
    {
        fReached.store(step);
        fReached.notify_all();
        // Steps must count up from 1 without gaps: Reached(1) sleeps while fGo is 0. If fGo were
        // lower than step - 1, wait() would return at once and the loop would spin.
        while (fGo.load() < step)
            fGo.wait(step - 1);
    }
    // Like Reached() without the pause, for a step after which the actor need not be held.
    void Mark(int step)
    {
        fReached.store(step);
        fReached.notify_all();
    }
    void AwaitStep(int step)
    {
        int now;
        // Waits on the very value just read: a step stored between the load and the wait makes
        // wait() return at once, so no step is missed.
        while ((now = fReached.load()) < step)
            fReached.wait(now);
    }
    // Does not wait. A false result proves something once AwaitWaiting() has shown that the actor
    // is blocked before that step.
    bool HasReached(int step) const { return fReached.load() >= step; }
    void Go(int step)
    {
        fGo.store(step);
        fGo.notify_all();
    }

private:
    std::thread fThread;
    std::atomic<int> fReached{0};
    std::atomic<int> fGo{0};
};

} // namespace

TEST(MultiLockerTest, ReadyAfterConstruction)
{
    MultiLocker locker;
    EXPECT_EQ(locker.InitCheck(), B_OK);
    // True although nobody holds the lock, so this call does not tell whether a reader is inside.
    EXPECT_TRUE(locker.IsReadLocked());
    EXPECT_FALSE(locker.IsWriteLocked());
}

TEST(MultiLockerTest, WriterReadsInsideItsWriteLockWithoutBlocking)
{
    LockUnderTest lock;
    MultiLocker& locker = *lock.locker;
    ASSERT_TRUE(locker.WriteLock());
    EXPECT_TRUE(locker.ReadLock());
    EXPECT_TRUE(locker.ReadLock());
    EXPECT_TRUE(locker.ReadUnlock());
    EXPECT_TRUE(locker.ReadUnlock());
    EXPECT_TRUE(locker.IsWriteLocked());
    EXPECT_TRUE(locker.WriteUnlock());
    EXPECT_FALSE(locker.IsWriteLocked());
    EXPECT_EQ(lock.Waiting(lock.readSem), 0);
}

TEST(MultiLockerTest, WriterIsRecognisedOnItsOwnThreadOnly)
{
    MultiLocker locker;
    ASSERT_TRUE(locker.WriteLock());
    uintptr_t page = 0;
    thread_id thread = -1;
    EXPECT_TRUE(locker.IsWriteLocked(&page, &thread));
    EXPECT_NE(page, 0u);

    bool otherIsWriter = true;
    std::thread other([&] { otherIsWriter = locker.IsWriteLocked(); });
    other.join();
    EXPECT_FALSE(otherIsWriter);
    EXPECT_TRUE(locker.WriteUnlock());
}

TEST(MultiLockerTest, OnlyTheOutermostWriteUnlockLetsOthersIn)
{
    LockUnderTest lock;
    MultiLocker& locker = *lock.locker;
    ASSERT_TRUE(locker.WriteLock());
    ASSERT_TRUE(locker.WriteLock());
    ASSERT_TRUE(locker.WriteLock());

    Actor reader;
    reader.Start([&](Actor& self) {
        EXPECT_TRUE(locker.ReadLock());
        self.Mark(1);
        EXPECT_TRUE(locker.ReadUnlock());
    });
    lock.AwaitWaiting(lock.readSem, 1);

    EXPECT_TRUE(locker.WriteUnlock());
    EXPECT_TRUE(locker.WriteUnlock());
    // One of the three nested write locks is left, so the reader's request for a unit must still
    // be open.
    EXPECT_EQ(lock.Waiting(lock.readSem), 1);
    EXPECT_FALSE(reader.HasReached(1));

    EXPECT_TRUE(locker.WriteUnlock());
    reader.AwaitStep(1);
    reader.Join();
}

TEST(MultiLockerTest, WriterWaitsForTheReadersInsideAndHoldsBackNewOnes)
{
    LockUnderTest lock;
    MultiLocker& locker = *lock.locker;

    Actor readers[3];
    for (Actor& reader : readers) {
        reader.Start([&](Actor& self) {
            EXPECT_TRUE(locker.ReadLock());
            // Each reader stops here with its read lock held, so all three are inside when the
            // writer arrives.
            self.Reached(1);
            EXPECT_TRUE(locker.ReadUnlock());
        });
        reader.AwaitStep(1);
    }

    Actor writer;
    writer.Start([&](Actor& self) {
        EXPECT_TRUE(locker.WriteLock());
        self.Reached(1);
        EXPECT_TRUE(locker.WriteUnlock());
    });
    // One writer asking for three units shows as 3 here, the same as three threads asking for one
    // each.
    lock.AwaitWaiting(lock.writeSem, 3);

    Actor latecomer;
    latecomer.Start([&](Actor& self) {
        EXPECT_TRUE(locker.ReadLock());
        self.Mark(1);
        EXPECT_TRUE(locker.ReadUnlock());
    });
    lock.AwaitWaiting(lock.readSem, 1);

    readers[0].Go(1);
    readers[0].Join();
    readers[1].Go(1);
    readers[1].Join();
    // Two of the three readers have given their unit, 3 - 2 = 1, and the writer needs them all.
    EXPECT_EQ(lock.Waiting(lock.writeSem), 1);
    EXPECT_FALSE(writer.HasReached(1));

    readers[2].Go(1);
    writer.AwaitStep(1);
    EXPECT_EQ(lock.Waiting(lock.readSem), 1);
    EXPECT_FALSE(latecomer.HasReached(1));

    writer.Go(1);
    latecomer.AwaitStep(1);
    latecomer.Join();
    writer.Join();
}

TEST(MultiLockerTest, ReadersQueuedBehindAWriterGoBeforeTheNextWriter)
{
    LockUnderTest lock;
    MultiLocker& locker = *lock.locker;
    ASSERT_TRUE(locker.WriteLock());

    Actor reader;
    reader.Start([&](Actor& self) {
        EXPECT_TRUE(locker.ReadLock());
        self.Reached(1);
        EXPECT_TRUE(locker.ReadUnlock());
    });
    lock.AwaitWaiting(lock.readSem, 1);

    Actor second;
    second.Start([&](Actor& self) {
        EXPECT_TRUE(locker.WriteLock());
        self.Mark(1);
        EXPECT_TRUE(locker.WriteUnlock());
    });
    // The second writer must be queued before the first unlocks; otherwise the order of the reader
    // and the second writer would not be tested.
    lock.AwaitWaiting(lock.writerLock, 1);

    EXPECT_TRUE(locker.WriteUnlock());
    reader.AwaitStep(1);
    // The second writer passed "WriterLock" and now waits for the reader let in before it.
    lock.AwaitWaiting(lock.writeSem, 1);
    EXPECT_FALSE(second.HasReached(1));

    reader.Go(1);
    second.AwaitStep(1);
    second.Join();
    reader.Join();
}

TEST(MultiLockerTest, DestroyingOnTheWritersThreadDoesNotLockAgain)
{
    MultiLocker* locker = new MultiLocker;
    ASSERT_TRUE(locker->WriteLock());
    ASSERT_TRUE(locker->WriteLock());
    // Both write locks are still held. A destructor that waited for the writer to leave would wait
    // for its own thread and never return.
    delete locker;
}

TEST(MultiLockerTest, DestructionWaitsForTheReadersInside)
{
    LockUnderTest lock;
    MultiLocker* locker = lock.locker;
    // The destroyer thread deletes the lock, so LockUnderTest must not delete it again.
    lock.locker = NULL;
    ASSERT_TRUE(locker->ReadLock());

    Actor destroyer;
    destroyer.Start([&](Actor& self) {
        delete locker;
        self.Mark(1);
    });
    lock.AwaitWaiting(lock.writeSem, 1);
    EXPECT_FALSE(destroyer.HasReached(1));

    // The object is still alive for this call, because its destructor is blocked until this reader
    // leaves.
    EXPECT_TRUE(locker->ReadUnlock());
    destroyer.AwaitStep(1);
    destroyer.Join();
    EXPECT_NE(lock.Waiting(lock.readSem), 0); // the semaphores are gone
}

TEST(MultiLockerTest, WaitersWakeWithFailureWhenTheLockIsDestroyed)
{
    // The lock is built in the test's own storage, so its memory stays valid after the destructor
    // has run. The reader wakes inside ReadLock() at that point and may still touch the object;
    // with delete the memory could be gone.
    alignas(MultiLocker) unsigned char storage[sizeof(MultiLocker)];
    sem_id probe = create_sem(0, "probe");
    delete_sem(probe);
    MultiLocker* locker = new (storage) MultiLocker;
    sem_id readSem = probe + 1;
    ASSERT_TRUE(locker->WriteLock());

    bool readLocked = true;
    std::thread reader([&] { readLocked = locker->ReadLock(); });
    int32 count = 0;
    // A count of 0 means the reader has not blocked yet; it drops to -1 when it does.
    while (get_sem_count(readSem, &count) == B_OK && count == 0)
        snooze(100);

    locker->~MultiLocker();
    reader.join();
    EXPECT_FALSE(readLocked);
}

TEST(MultiLockerTest, WriteUnlockByANonWriterIsReportedAndChangesNothing)
{
    DebuggerReports reports;
    LockUnderTest lock;
    MultiLocker& locker = *lock.locker;

    EXPECT_FALSE(locker.WriteUnlock()); // no lock at all

    ASSERT_TRUE(locker.ReadLock());
    EXPECT_FALSE(locker.WriteUnlock()); // only a read lock
    EXPECT_TRUE(locker.ReadUnlock());

    // Still free: a writer gets in at once, and nobody waits anywhere.
    ASSERT_TRUE(locker.WriteLock());
    // Starts as true, so the false expected below can come just from the call on the other thread.
    bool otherUnlocked = true;
    std::thread other([&] { otherUnlocked = locker.WriteUnlock(); });
    other.join();
    EXPECT_FALSE(otherUnlocked);
    EXPECT_TRUE(locker.IsWriteLocked());
    EXPECT_TRUE(locker.WriteUnlock());
    EXPECT_EQ(lock.Waiting(lock.readSem) + lock.Waiting(lock.writeSem) +
                  lock.Waiting(lock.writerLock),
              0);

    std::vector<std::string> expected(3, "Non-writer attempting to WriteUnlock()\n");
    EXPECT_EQ(reports.Taken(), expected);
}

TEST(MultiLockerTest, ReadUnlockWithoutAReadLockIsReportedAndChangesNothing)
{
    DebuggerReports reports;
    LockUnderTest lock;
    MultiLocker& locker = *lock.locker;

    EXPECT_FALSE(locker.ReadUnlock()); // no lock at all
    // A reader still gets in at once: the balance does not claim a writer that never comes.
    std::atomic<bool> readerDone{false};
    bool readerGotIn = false;
    std::thread reader([&] {
        readerGotIn = locker.ReadLock() && locker.ReadUnlock();
        readerDone = true;
    });
    // Ends either way: the reader finishes, or it shows up as a waiter on readSem.
    while (!readerDone && lock.Waiting(lock.readSem) == 0)
        snooze(100);
    bool readerBlocked = !readerDone;
    // Hands a stuck reader the unit it waits for, so that join() returns and the test fails
    // instead of hanging.
    if (readerBlocked)
        release_sem(lock.readSem);
    reader.join();
    EXPECT_FALSE(readerBlocked);
    EXPECT_TRUE(readerGotIn);

    // Held for writing with no reader inside or queued: no reader's unlock can be due.
    ASSERT_TRUE(locker.WriteLock());
    bool otherUnlocked = true;
    std::thread other([&] { otherUnlocked = locker.ReadUnlock(); });
    other.join();
    EXPECT_FALSE(otherUnlocked);
    EXPECT_TRUE(locker.WriteUnlock());

    // No semaphore holds a unit or a waiter: the next writer waits for no phantom reader.
    for (sem_id sem : {lock.readSem, lock.writeSem, lock.writerLock}) {
        int32 count = -1;
        ASSERT_EQ(get_sem_count(sem, &count), B_OK);
        EXPECT_EQ(count, 0) << sem;
    }
    std::vector<std::string> expected(2, "Non-reader attempting to ReadUnlock()\n");
    EXPECT_EQ(reports.Taken(), expected);
}

TEST(MultiLockerTest, ReaderRegistrationIsReported)
{
    DebuggerReports reports;
    MultiLocker locker;
    locker.register_thread();
    locker.unregister_thread();
    std::vector<std::string> expected = {
        "register_thread should never be called unless in DEBUG mode!\n",
        "unregister_thread should never be called unless in DEBUG mode!\n"};
    EXPECT_EQ(reports.Taken(), expected);
}

TEST(MultiLockerTest, ReadersAndWritersExcludeEachOtherUnderLoad)
{
    constexpr int kReaders = 6;
    constexpr int kWriters = 3;
    constexpr int kRounds = 2000;
    MultiLocker locker;
    std::atomic<int> readersInside{0};
    std::atomic<int> writersInside{0};
    std::atomic<int> violations{0};
    int64 counter = 0; // guarded by the lock alone

    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; i++) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; round++) {
                if (!locker.WriteLock()) {
                    violations++;
                    continue;
                }
                // The old value 0 means no other writer was inside when this one came in.
                if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0)
                    violations++;
                // The counter is odd from here until the second increment, so a reader let in too
                // early could see an odd value.
                counter++;
                // The writer may read under its own lock without blocking.
                if (locker.ReadLock()) {
                    counter++;
                    locker.ReadUnlock();
                }
                // Must come before the unlock, or the next thread let in could still count this
                // writer and record a false violation. The readers leave in the same order.
                writersInside.fetch_sub(1);
                locker.WriteUnlock();
            }
        });
    }
    for (int i = 0; i < kReaders; i++) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; round++) {
                if (!locker.ReadLock()) {
                    violations++;
                    continue;
                }
                readersInside.fetch_add(1);
                int64 seen = counter;
                if (writersInside.load() != 0 || seen % 2 != 0)
                    violations++;
                readersInside.fetch_sub(1);
                locker.ReadUnlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(violations.load(), 0);
    // Each write round adds two: 3 * 2000 * 2 = 12000. A lost update would make it less.
    EXPECT_EQ(counter, int64(kWriters) * kRounds * 2);
}
