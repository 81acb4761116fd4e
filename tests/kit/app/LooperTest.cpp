/*
 * Checks the message loop from outside and from within: order, port capacity, lock nesting,
 * filters, the queue, message ownership and the ways to quit. The test's thread posts and the
 * looper's thread dispatches with the looper locked, while semaphores tell the test that a
 * dispatch is done or hold one open. Loopers live on the heap because Quit() deletes them. After
 * that a test may use only what it kept outside: a messenger, a thread id or a counter. Quitting a
 * running looper from another thread requires its lock first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <MessageFilter.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <OS.h>

namespace {

// Records the codes it receives; `gate` lets a test hold the looper inside a dispatch.
class RecordingLooper : public BLooper
{
public:
    explicit RecordingLooper(int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
        : BLooper("recorder", B_NORMAL_PRIORITY, capacity), fDone(create_sem(0, "done"))
    {
    }
    ~RecordingLooper() override
    {
        delete_sem(fDone);
        delete_sem(fGate);
    }

    void MessageReceived(BMessage* message) override
    {
        // Waits with the looper's lock held, so a test must release fGate before it calls Lock(),
        // or both threads wait forever.
        if (message->what == 'gate')
            acquire_sem(fGate);
        {
            std::lock_guard<std::mutex> guard(fLock);
            fCodes.push_back(message->what);
            // Once false it stays false, so one unlocked dispatch among many is enough to fail the
            // test.
            fLockedWhileDispatching = fLockedWhileDispatching && IsLocked();
        }
        // Released after the code is recorded, so WaitFor(n) guarantees at least n entries in
        // Codes().
        release_sem(fDone);
    }

    bool WaitFor(int32 count)
    {
        // Takes all `count` units together or none, and gives up after 5 seconds.
        return acquire_sem_etc(fDone, count, B_RELATIVE_TIMEOUT, 5000000) == B_OK;
    }
    std::vector<uint32> Codes()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fCodes;
    }

    sem_id fGate = create_sem(0, "gate");
    bool fLockedWhileDispatching = true;

private:
    sem_id fDone;
    std::mutex fLock;
    std::vector<uint32> fCodes;
};

void quit(BLooper* looper)
{
    ASSERT_TRUE(looper->Lock());
    // The caller's pointer is dead from here on. The lock goes with the looper, so there is no
    // Unlock().
    looper->Quit();
}

TEST(LooperTest, DispatchesInPostingOrderWhileLocked)
{
    auto* looper = new RecordingLooper;
    looper->Run();
    // The looper may lag behind these posts, so all fifty have to fit into a port of default
    // capacity; a full port would fail the post.
    for (uint32 code = 1; code <= 50; code++)
        ASSERT_EQ(looper->PostMessage(code), B_OK);
    ASSERT_TRUE(looper->WaitFor(50));
    std::vector<uint32> codes = looper->Codes();
    ASSERT_EQ(codes.size(), 50u);
    for (uint32 i = 0; i < 50; i++)
        EXPECT_EQ(codes[i], i + 1);
    EXPECT_TRUE(looper->fLockedWhileDispatching);
    quit(looper);
}

TEST(LooperTest, FullPortFailsInsteadOfBlocking)
{
    auto* looper = new RecordingLooper(3);
    looper->Run();
    ASSERT_EQ(looper->PostMessage('gate'), B_OK);
    // Wait until the looper holds 'gate' in its hand, so the port is empty again.
    while (looper->MessageQueue()->CountMessages() > 0)
        snooze(100);
    // While 'gate' is held nothing is read from the port, so its capacity of 3 takes exactly three
    // messages and the fourth post fails.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(looper->PostMessage('fill'), B_OK);
    EXPECT_EQ(looper->PostMessage('over'), B_WOULD_BLOCK);
    BMessenger messenger(looper);
    BMessage over('over');
    // A timeout of 0 makes the messenger fail at once, as PostMessage() does. The cast selects the
    // overload that takes a reply handler.
    EXPECT_EQ(messenger.SendMessage(&over, static_cast<BHandler*>(nullptr), 0), B_WOULD_BLOCK);
    release_sem(looper->fGate);
    // Four dispatches: 'gate' and three 'fill'. The two refused messages leave no trace.
    ASSERT_TRUE(looper->WaitFor(4));
    quit(looper);
}

TEST(LooperTest, LockNestsAndTimesOut)
{
    auto* looper = new RecordingLooper;
    looper->Run();
    ASSERT_TRUE(looper->Lock());
    // The owner may lock again without blocking, and each Lock() needs its own Unlock().
    ASSERT_TRUE(looper->Lock());
    EXPECT_EQ(looper->CountLocks(), 2);
    EXPECT_TRUE(looper->IsLocked());
    EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

    // Another thread cannot get in while this one holds the lock.
    struct Probe
    {
        // Lives on the test's stack, which is fine because the test joins each probing thread
        // before it goes on.
        BLooper* looper;
        status_t status;
    } probe = {looper, B_OK};
    thread_id other = spawn_thread(
        [](void* data) -> int32 {
            auto* p = static_cast<Probe*>(data);
            // Waits 10 ms, which must run out because the test holds the lock until this thread
            // has ended.
            p->status = p->looper->LockWithTimeout(10000);
            if (p->status == B_OK)
                p->looper->Unlock();
            return 0;
        },
        "prober", B_NORMAL_PRIORITY, &probe);
    // There is no resume_thread() before this: waiting for a thread that is still suspended also
    // starts it.
    wait_for_thread(other, nullptr);
    EXPECT_EQ(probe.status, B_TIMED_OUT);

    looper->Unlock();
    // The depth went from 2 to 1, so the lock is still held. Only the second Unlock() lets others
    // in.
    EXPECT_TRUE(looper->IsLocked());
    looper->Unlock();
    EXPECT_FALSE(looper->IsLocked());
    other = spawn_thread(
        [](void* data) -> int32 {
            auto* p = static_cast<Probe*>(data);
            p->status = p->looper->LockWithTimeout(B_INFINITE_TIMEOUT);
            if (p->status == B_OK)
                p->looper->Unlock();
            return 0;
        },
        "prober", B_NORMAL_PRIORITY, &probe);
    wait_for_thread(other, nullptr);
    EXPECT_EQ(probe.status, B_OK);
    quit(looper);
}

TEST(LooperTest, NewLooperIsLockedUntilRun)
{
    auto* looper = new RecordingLooper;
    EXPECT_TRUE(looper->IsLocked());
    // No thread exists before Run().
    EXPECT_EQ(looper->Thread(), -1);
    // Quit() on a looper that never ran deletes it at once.
    looper->Quit();
}

TEST(LooperTest, RunFromAnotherThreadReleasesTheConstructionLock)
{
    auto* looper = new RecordingLooper;
    // The lock belongs to the thread that constructed the looper, yet Run() is called from another
    // one and still has to release it. Otherwise the loop could never dispatch.
    thread_id runner =
        spawn_thread([](void* data) -> int32 { return static_cast<BLooper*>(data)->Run(); },
                     "runner", B_NORMAL_PRIORITY, looper);
    status_t ran;
    ASSERT_EQ(wait_for_thread(runner, &ran), B_OK);
    // Run() returns the new loop's thread id or a negative error without waiting for the loop to
    // end, and the runner hands that on as its exit value.
    EXPECT_GE(ran, 0);
    // Asked on the constructing thread, which is the one that held the lock.
    EXPECT_FALSE(looper->IsLocked());
    looper->PostMessage('went');
    ASSERT_TRUE(looper->WaitFor(1));
    quit(looper);
}

filter_result skip_odd(BMessage* message, BHandler**, BMessageFilter*)
{
    // A message without "n" counts as 0 and is dispatched. Testing for non-zero also catches
    // negative odd numbers, whose remainder is -1.
    return message->GetInt32("n", 0) % 2 != 0 ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE;
}

TEST(LooperTest, CommonFiltersSkipMatchingMessages)
{
    auto* looper = new RecordingLooper;
    // Added before Run(), under the construction lock. The looper owns the filter from here on,
    // and its code 'filt' keeps 'othr' away from the function.
    looper->AddCommonFilter(new BMessageFilter('filt', skip_odd));
    looper->Run();
    for (int32 n = 0; n < 6; n++) {
        BMessage message('filt');
        message.AddInt32("n", n);
        looper->PostMessage(&message);
        looper->PostMessage('othr');
    }
    // Six 'othr' and the three 'filt' with n = 0, 2 and 4; those with 1, 3 and 5 are skipped and
    // never release the semaphore.
    ASSERT_TRUE(looper->WaitFor(9));
    std::vector<uint32> codes = looper->Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32('filt')), 3);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32('othr')), 6);
    quit(looper);
}

TEST(LooperTest, FiltersMatchDeliveryAndSource)
{
    // The three messages share one code and differ in a single trait each. `dropped` is still
    // local and `remote` still counts as programmed, which is why several filters match two of
    // them.
    BMessage dropped('data');
    dropped.SetDropInfo(1, 2);
    BMessage remote('data');
    remote.SetSourceRemote(true);
    BMessage plain('data');
    struct Case
    {
        BMessageFilter filter;
        bool dropped, remote, plain;
    } cases[] = {
        {BMessageFilter(B_DROPPED_DELIVERY, B_ANY_SOURCE), true, false, false},
        {BMessageFilter(B_PROGRAMMED_DELIVERY, B_ANY_SOURCE), false, true, true},
        {BMessageFilter(B_ANY_DELIVERY, B_REMOTE_SOURCE), false, true, false},
        {BMessageFilter(B_ANY_DELIVERY, B_LOCAL_SOURCE), true, false, true},
        {BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, 'othr'), false, false, false},
        {BMessageFilter('data'), true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter.Matches(&dropped), c.dropped);
        EXPECT_EQ(c.filter.Matches(&remote), c.remote);
        EXPECT_EQ(c.filter.Matches(&plain), c.plain);
    }
    // The first filter was built without a code, so it applies to all of them.
    EXPECT_TRUE(cases[0].filter.FiltersAnyCommand());
    EXPECT_EQ(cases[4].filter.Command(), uint32('othr'));
}

// Coalesces queued 'Mupd' requests the way a view that redraws on demand does.
class CoalescingLooper : public RecordingLooper
{
public:
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'Mupd') {
            BMessageQueue* queue = MessageQueue();
            // Held from the search to the removal, so the queue cannot change in between.
            ASSERT_TRUE(queue->Lock());
            while (BMessage* queued = queue->FindMessage(uint32('Mupd'))) {
                // Unlinked before it is deleted, so the queue never holds a dead pointer.
                queue->RemoveMessage(queued);
                delete queued;
                fRemoved++;
            }
            queue->Unlock();
        }
        // The message in hand has already left the queue, so it survives the loop and stands for
        // all that were removed. It is recorded once.
        RecordingLooper::MessageReceived(message);
    }
    int32 fRemoved = 0;
};

TEST(LooperTest, QueuedRequestsCoalesce)
{
    auto* looper = new CoalescingLooper;
    looper->Run();
    ASSERT_EQ(looper->PostMessage('gate'), B_OK);
    while (looper->MessageQueue()->CountMessages() > 0)
        snooze(100);
    // All ten must be waiting before the gate opens: the first is dispatched and finds the other
    // nine in the queue. One posted later could be dispatched on its own.
    for (int i = 0; i < 10; i++)
        looper->PostMessage('Mupd');
    looper->PostMessage('last');
    release_sem(looper->fGate);
    // Twelve messages were posted, but only 'gate', one 'Mupd' and 'last' reach the recorder.
    ASSERT_TRUE(looper->WaitFor(3));
    std::vector<uint32> codes = looper->Codes();
    EXPECT_EQ(codes, (std::vector<uint32>{'gate', 'Mupd', 'last'}));
    EXPECT_EQ(looper->fRemoved, 9);
    quit(looper);
}

TEST(LooperTest, DetachedMessageBelongsToTheHandler)
{
    struct Detacher : RecordingLooper
    {
        void MessageReceived(BMessage* message) override
        {
            // Takes ownership away from the looper, which then no longer deletes the message after
            // the dispatch. `message` still points to the same object, so passing it on below is
            // valid.
            fKept = DetachCurrentMessage();
            EXPECT_EQ(CurrentMessage(), nullptr);
            RecordingLooper::MessageReceived(message);
        }
        BMessage* fKept = nullptr;
    };
    auto* looper = new Detacher;
    looper->Run();
    BMessage message('keep');
    message.AddInt32("n", 5);
    looper->PostMessage(&message);
    ASSERT_TRUE(looper->WaitFor(1));
    // Keeps the looper's thread out while the test reads fKept, and is needed for Quit() anyway.
    ASSERT_TRUE(looper->Lock());
    ASSERT_NE(looper->fKept, nullptr);
    EXPECT_EQ(looper->fKept->GetInt32("n", 0), 5);
    EXPECT_TRUE(looper->fKept->WasDelivered());
    // The detached message is the test's to delete, and it must go before Quit() takes the looper
    // that holds the pointer.
    delete looper->fKept;
    looper->Quit();
}

// Quits itself from its own thread when it receives 'quit'; reports its destruction.
class SelfQuitter : public BLooper
{
public:
    // The counter belongs to the test and must outlive the looper, as the destructor writes to it.
    explicit SelfQuitter(std::atomic<int>* destroyed) : fDestroyed(destroyed) {}
    ~SelfQuitter() override { (*fDestroyed)++; }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'quit')
            Quit();
        else
            BLooper::MessageReceived(message);
    }
    std::atomic<int>* fDestroyed;
};

TEST(LooperTest, QuitFromOwnThreadDeletesTheLooper)
{
    std::atomic<int> destroyed{0};
    auto* looper = new SelfQuitter(&destroyed);
    thread_id thread = looper->Run();
    // Made while the looper exists, because its pointer may be dead as soon as 'quit' is sent.
    BMessenger messenger(looper);
    EXPECT_EQ(BLooper::LooperForThread(thread), looper);
    ASSERT_EQ(messenger.SendMessage('quit'), B_OK);
    // The looper is deleted on its own thread, so joining that thread makes the count final.
    wait_for_thread(thread, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
    EXPECT_EQ(BLooper::LooperForThread(thread), nullptr);
}

TEST(LooperTest, QuitRequestedMessageEndsTheLooper)
{
    std::atomic<int> destroyed{0};
    auto* looper = new SelfQuitter(&destroyed);
    thread_id thread = looper->Run();
    // No QuitRequested() override here: the default agrees, so the looper quits and deletes
    // itself.
    ASSERT_EQ(BMessenger(looper).SendMessage(B_QUIT_REQUESTED), B_OK);
    wait_for_thread(thread, nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(LooperTest, QuitFromAnotherThreadStopsAndDeletes)
{
    std::atomic<int> destroyed{0};
    auto* looper = new SelfQuitter(&destroyed);
    looper->Run();
    BMessenger messenger(looper);
    // Leaves work that may still be pending when the looper is told to quit; the test does not ask
    // how much of it was dispatched.
    for (int i = 0; i < 20; i++)
        looper->PostMessage('work');
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    // Checked without waiting: called from another thread, Quit() returns only after the looper is
    // gone.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
    EXPECT_FALSE(messenger.LockTarget());
}

// Posting threads race a looper that quits: every send either lands or fails cleanly.
TEST(LooperTest, PostingToAQuittingLooperFailsCleanly)
{
    // Even rounds quit from the looper's own thread, odd rounds from this one, so both paths meet
    // the race.
    for (int round = 0; round < 20; round++) {
        std::atomic<int> destroyed{0};
        auto* looper = new SelfQuitter(&destroyed);
        looper->Run();
        struct Poster
        {
            // One messenger serves all three threads, so none of them touches the looper's
            // pointer, which may die at any moment.
            BMessenger target;
            std::atomic<int> failures{0};
        } poster{BMessenger(looper)};
        thread_id threads[3];
        for (thread_id& thread : threads) {
            thread = spawn_thread(
                [](void* data) -> int32 {
                    auto* p = static_cast<Poster*>(data);
                    for (int i = 0; i < 200; i++) {
                        status_t status = p->target.SendMessage('work');
                        if (status != B_OK) {
                            // A send may come too late, but a missing port is the only failure
                            // accepted.
                            EXPECT_EQ(status, B_BAD_PORT_ID);
                            p->failures++;
                        }
                    }
                    return 0;
                },
                "poster", B_NORMAL_PRIORITY, &poster);
            resume_thread(thread);
        }
        if (round % 2 == 0) {
            poster.target.SendMessage('quit');
        } else {
            ASSERT_TRUE(looper->Lock());
            looper->Quit();
        }
        // The threads use `poster` on this round's stack, so they must end before the round does.
        for (thread_id thread : threads)
            wait_for_thread(thread, nullptr);
        // After a 'quit' message the deletion happens at some later time on the looper's thread.
        // Waiting for it also keeps `destroyed` alive until the destructor has written to it.
        while (destroyed == 0)
            snooze(100);
        EXPECT_EQ(poster.target.SendMessage('late'), B_BAD_PORT_ID);
    }
}

} // namespace
