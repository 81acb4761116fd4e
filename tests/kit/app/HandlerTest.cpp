/*
 * Exercises handlers attached to live loopers: passing messages up the chain, preferred targets,
 * observer notices, deletion and locking. The test's thread posts while the looper's thread
 * dispatches, and a Collector joins the two by storing a copy of each message it takes and then
 * releasing one semaphore unit. RunningLooper borrows handlers from the test's stack and detaches
 * them before it quits its looper. They must therefore be declared before it, so that they are
 * destroyed after it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

namespace {

// Collects what reaches it; Wait() blocks until `count` messages arrived.
class Collector : public BHandler
{
public:
    // With `handles` at 0 the collector takes every message; otherwise it takes that one code and
    // passes the rest on.
    explicit Collector(const char* name, uint32 handles = 0) : BHandler(name), fHandles(handles) {}
    ~Collector() override { delete_sem(fArrived); }
    void MessageReceived(BMessage* message) override
    {
        if (fHandles != 0 && message->what != fHandles) {
            // The base class forwards to the next handler, which is what moves a message up the
            // chain.
            BHandler::MessageReceived(message);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(fLock);
            // Stores a copy, because the looper deletes the original after the dispatch.
            fMessages.push_back(*message);
        }
        // Released after the message is stored and the lock is dropped, so a successful Wait()
        // finds its message in Messages().
        release_sem(fArrived);
    }
    bool Wait(int32 count = 1)
    {
        // Takes the units it waited for, so a later Wait() counts only messages beyond those.
        return acquire_sem_etc(fArrived, count, B_RELATIVE_TIMEOUT, 5000000) == B_OK;
    }
    std::vector<BMessage> Messages()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fMessages;
    }

private:
    uint32 fHandles;
    sem_id fArrived = create_sem(0, "arrived");
    std::mutex fLock;
    std::vector<BMessage> fMessages;
};

// A looper with the given handlers added; Quit()s it at the end of the scope.
struct RunningLooper
{
    explicit RunningLooper(std::initializer_list<BHandler*> handlers)
        : looper(new BLooper("test looper"))
    {
        // Handlers are added before Run(), while this thread still holds the lock that a new
        // looper is born with.
        for (BHandler* handler : handlers)
            looper->AddHandler(handler);
        looper->Run();
    }
    ~RunningLooper()
    {
        if (looper->Lock()) {
            // Index 0 is the looper itself and stays. Going down keeps the remaining indexes
            // valid: with three handlers it removes 3, 2 and 1.
            for (int32 i = looper->CountHandlers() - 1; i > 0; i--)
                looper->RemoveHandler(looper->HandlerAt(i));
            // Deletes the looper along with its lock, so no Unlock() follows.
            looper->Quit();
        }
    }
    BLooper* looper;
};

TEST(HandlerTest, UnhandledMessagesGoUpTheChain)
{
    Collector view("view", 'view');
    Collector parent("parent", 'prnt');
    Collector window("window");
    view.SetNextHandler(&parent);
    parent.SetNextHandler(&window);
    RunningLooper running({&view, &parent, &window});
    // Three handlers plus the looper, which counts as its own first handler.
    EXPECT_EQ(running.looper->CountHandlers(), 4);
    EXPECT_EQ(view.Looper(), running.looper);

    // All three go to `view`: the first stops there, the second moves one step up to `parent`, and
    // the third moves two steps to `window`, which takes any code.
    running.looper->PostMessage('view', &view);
    running.looper->PostMessage('prnt', &view);
    running.looper->PostMessage('othr', &view);
    ASSERT_TRUE(view.Wait());
    ASSERT_TRUE(parent.Wait());
    ASSERT_TRUE(window.Wait());
    EXPECT_EQ(window.Messages()[0].what, uint32('othr'));
}

TEST(HandlerTest, PreferredHandlerAndForeignHandlers)
{
    Collector preferred("preferred");
    Collector stranger("stranger");
    RunningLooper running({&preferred});
    // The looper is already running, so changing its preferred handler needs the lock.
    ASSERT_TRUE(running.looper->Lock());
    running.looper->SetPreferredHandler(&preferred);
    running.looper->Unlock();
    // A null handler means the preferred one.
    EXPECT_EQ(running.looper->PostMessage('pref', nullptr), B_OK);
    ASSERT_TRUE(preferred.Wait());
    // `stranger` belongs to no looper, so this one refuses to post to it, and a messenger cannot
    // be aimed at it either.
    EXPECT_EQ(running.looper->PostMessage('nope', &stranger), B_MISMATCHED_VALUES);
    status_t status;
    BMessenger unattached(&stranger, nullptr, &status);
    EXPECT_NE(status, B_OK);
    EXPECT_FALSE(unattached.IsValid());
}

TEST(HandlerTest, WatchersReceiveNoticesWithTheirFields)
{
    Collector notifier("notifier");
    Collector watcher("watcher");
    Collector allWatcher("all");
    RunningLooper running({&notifier, &watcher, &allWatcher});
    EXPECT_FALSE(notifier.IsWatched());
    EXPECT_EQ(notifier.StartWatching(&watcher, 'bmch'), B_OK);
    EXPECT_EQ(notifier.StartWatchingAll(&allWatcher), B_OK);
    EXPECT_TRUE(notifier.IsWatched());

    BMessage change('chng');
    change.AddString("name", "background");
    notifier.SendNotices('bmch', &change);
    // Only the watcher of everything gets this one, so it expects two notices where `watcher`
    // expects one. It also shows that a notice needs no message.
    notifier.SendNotices('Zmcd');
    ASSERT_TRUE(watcher.Wait());
    ASSERT_TRUE(allWatcher.Wait(2));

    BMessage notice = watcher.Messages()[0];
    EXPECT_EQ(notice.what, uint32(B_OBSERVER_NOTICE_CHANGE));
    // The notice replaces the message's own code, so the observed code and the original 'chng'
    // travel as fields beside the copied data.
    EXPECT_EQ(notice.GetInt32(B_OBSERVE_WHAT_CHANGE, 0), int32('bmch'));
    EXPECT_EQ(notice.GetInt32(B_OBSERVE_ORIGINAL_WHAT, 0), int32('chng'));
    EXPECT_STREQ(notice.GetString("name"), "background");
    EXPECT_EQ(allWatcher.Messages()[1].GetInt32(B_OBSERVE_WHAT_CHANGE, 0), int32('Zmcd'));

    EXPECT_EQ(notifier.StopWatching(&watcher, 'bmch'), B_OK);
    EXPECT_EQ(notifier.StopWatchingAll(&allWatcher), B_OK);
    EXPECT_FALSE(notifier.IsWatched());
    notifier.SendNotices('bmch', &change);
    // A later message arrives after any stray notice would have.
    running.looper->PostMessage('sync', &watcher);
    ASSERT_TRUE(watcher.Wait());
    EXPECT_EQ(watcher.Messages().back().what, uint32('sync'));
}

TEST(HandlerTest, WatchersThatQuitAreForgotten)
{
    Collector notifier("notifier");
    RunningLooper running({&notifier});
    auto* other = new BLooper("watcher looper");
    other->Run();
    EXPECT_EQ(notifier.StartWatching(BMessenger(other), 'Zmdd'), B_OK);
    ASSERT_TRUE(other->Lock());
    other->Quit();
    // The watcher is already deleted here. Its entry has to be gone once a notice has been sent,
    // so IsWatched() is asked only after this call.
    notifier.SendNotices('Zmdd');
    EXPECT_FALSE(notifier.IsWatched());
}

TEST(HandlerTest, DeletedHandlerLeavesItsLooper)
{
    auto* looper = new BLooper("owner");
    auto* handler = new Collector("short-lived");
    // The looper has not run yet, so this thread holds its lock while the handler is added and
    // deleted.
    looper->AddHandler(handler);
    BMessenger messenger(handler);
    EXPECT_EQ(looper->CountHandlers(), 2);
    delete handler;
    EXPECT_EQ(looper->CountHandlers(), 1);
    looper->Run();
    // The message for the vanished handler is dropped, not dispatched to freed memory.
    EXPECT_EQ(messenger.SendMessage('gone'), B_OK);
    BMessage reply;
    // Messages are handled in order, so the reply to this one proves that 'gone' has been dealt
    // with before the looper quits.
    EXPECT_EQ(BMessenger(looper).SendMessage('sync', &reply), B_OK);
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST(HandlerTest, LockLooperFollowsTheHandler)
{
    Collector handler("handler");
    // Without a looper there is nothing to lock, so the call fails instead of waiting.
    EXPECT_FALSE(handler.LockLooper());
    RunningLooper running({&handler});
    ASSERT_TRUE(handler.LockLooper());
    EXPECT_TRUE(running.looper->IsLocked());
    handler.UnlockLooper();
    EXPECT_EQ(handler.LockLooperWithTimeout(1000), B_OK);
    handler.UnlockLooper();
}

} // namespace
