#include <gtest/gtest.h>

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
    ~RecordingLooper() override { delete_sem(fDone); }

    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'gate')
            acquire_sem(fGate);
        {
            std::lock_guard<std::mutex> guard(fLock);
            fCodes.push_back(message->what);
            fLockedWhileDispatching = fLockedWhileDispatching && IsLocked();
        }
        release_sem(fDone);
    }

    bool WaitFor(int32 count)
    {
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
    looper->Quit();
}

TEST(LooperTest, DispatchesInPostingOrderWhileLocked)
{
    auto* looper = new RecordingLooper;
    looper->Run();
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
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(looper->PostMessage('fill'), B_OK);
    EXPECT_EQ(looper->PostMessage('over'), B_WOULD_BLOCK);
    BMessenger messenger(looper);
    BMessage over('over');
    EXPECT_EQ(messenger.SendMessage(&over, static_cast<BHandler*>(nullptr), 0), B_WOULD_BLOCK);
    release_sem(looper->fGate);
    ASSERT_TRUE(looper->WaitFor(4));
    quit(looper);
}

} // namespace
