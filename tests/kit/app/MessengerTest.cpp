#include <gtest/gtest.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

namespace {

// Answers 'ping' with 'pong' carrying the request's "n" + 1; swallows 'mute' unanswered;
// leaves everything else to BLooper.
class Responder : public BLooper
{
public:
    Responder() : BLooper("responder") {}
    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
        case 'ping': {
            BMessage reply('pong');
            reply.AddInt32("n", message->GetInt32("n", 0) + 1);
            fFirstReply = message->SendReply(&reply);
            fSecondReply = message->SendReply('agin');
            break;
        }
        case 'mute':
            break;
        case 'self': {
            BMessage reply;
            fSelfStatus = BMessenger(this).SendMessage('ping', &reply);
            message->SendReply('done');
            break;
        }
        default:
            BLooper::MessageReceived(message);
        }
    }
    status_t fFirstReply = B_ERROR;
    status_t fSecondReply = B_ERROR;
    status_t fSelfStatus = B_ERROR;
};

struct ResponderTest : ::testing::Test
{
    void SetUp() override
    {
        responder = new Responder;
        responder->Run();
        messenger = BMessenger(responder);
    }
    void TearDown() override
    {
        if (responder->Lock())
            responder->Quit();
    }
    Responder* responder;
    BMessenger messenger;
};

TEST_F(ResponderTest, SynchronousSendGetsTheReply)
{
    BMessage request('ping');
    request.AddInt32("n", 41);
    BMessage reply;
    ASSERT_EQ(messenger.SendMessage(&request, &reply), B_OK);
    EXPECT_EQ(reply.what, uint32('pong'));
    EXPECT_EQ(reply.GetInt32("n", 0), 42);
    EXPECT_TRUE(reply.IsReply());
    ASSERT_NE(reply.Previous(), nullptr);
    EXPECT_EQ(reply.Previous()->what, uint32('ping'));
    ASSERT_TRUE(responder->Lock());
    EXPECT_EQ(responder->fFirstReply, B_OK);
    EXPECT_EQ(responder->fSecondReply, B_DUPLICATE_REPLY);
    responder->Unlock();
}

TEST_F(ResponderTest, UnansweredAndUnderstoodMessages)
{
    BMessage reply;
    ASSERT_EQ(messenger.SendMessage('mute', &reply), B_OK);
    EXPECT_EQ(reply.what, uint32(B_NO_REPLY));
    ASSERT_EQ(messenger.SendMessage('what', &reply), B_OK);
    EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));
}

TEST_F(ResponderTest, SendingToItselfDoesNotDeadlock)
{
    BMessage reply;
    ASSERT_EQ(messenger.SendMessage('self', &reply), B_OK);
    EXPECT_EQ(reply.what, uint32('done'));
    ASSERT_TRUE(responder->Lock());
    EXPECT_EQ(responder->fSelfStatus, B_MESSAGE_TO_SELF);
    // Holding the target's lock would block its loop just the same.
    EXPECT_EQ(messenger.SendMessage('ping', &reply), B_MESSAGE_TO_SELF);
    responder->Unlock();
}

TEST_F(ResponderTest, AsynchronousRepliesGoToTheReplyHandler)
{
    struct Inbox : BLooper
    {
        Inbox() : BLooper("inbox") {}
        void MessageReceived(BMessage* message) override
        {
            // The responder answers twice; asynchronous senders get both answers.
            if (fWhat == 0) {
                fWhat = message->what;
                fIsReply = message->IsReply();
            }
            release_sem(fArrived);
        }
        sem_id fArrived = create_sem(0, "arrived");
        uint32 fWhat = 0;
        bool fIsReply = false;
    };
    auto* inbox = new Inbox;
    inbox->Run();
    BMessage request('ping');
    ASSERT_EQ(messenger.SendMessage(&request, inbox), B_OK);
    ASSERT_EQ(acquire_sem_etc(inbox->fArrived, 1, B_RELATIVE_TIMEOUT, 5000000), B_OK);
    ASSERT_TRUE(inbox->Lock());
    EXPECT_EQ(inbox->fWhat, uint32('pong'));
    EXPECT_TRUE(inbox->fIsReply);
    delete_sem(inbox->fArrived);
    inbox->Quit();
}

TEST_F(ResponderTest, ReplyTimesOut)
{
    struct Sleeper : BLooper
    {
        void MessageReceived(BMessage*) override { acquire_sem(fGate); }
        sem_id fGate = create_sem(0, "gate");
    };
    auto* sleeper = new Sleeper;
    sleeper->Run();
    BMessage request('slow');
    BMessage reply;
    EXPECT_EQ(BMessenger(sleeper).SendMessage(&request, &reply, B_INFINITE_TIMEOUT, 1000),
              B_TIMED_OUT);
    release_sem(sleeper->fGate);
    ASSERT_TRUE(sleeper->Lock());
    delete_sem(sleeper->fGate);
    sleeper->Quit();
}

TEST_F(ResponderTest, TargetsCompareAndLock)
{
    BLooper* looper = nullptr;
    EXPECT_EQ(messenger.Target(&looper), responder);
    EXPECT_EQ(looper, responder);
    EXPECT_TRUE(messenger.IsTargetLocal());
    EXPECT_TRUE(messenger.IsValid());
    EXPECT_EQ(messenger, BMessenger(responder));
    EXPECT_NE(messenger, BMessenger());
    EXPECT_FALSE(BMessenger().IsValid());
    ASSERT_TRUE(messenger.LockTarget());
    EXPECT_TRUE(responder->IsLocked());
    responder->Unlock();
}

TEST_F(ResponderTest, MessengersTravelInMessages)
{
    BMessage carrier('carr');
    ASSERT_EQ(carrier.AddMessenger("replyto", messenger), B_OK);
    std::vector<char> bytes(carrier.FlattenedSize());
    ASSERT_EQ(carrier.Flatten(bytes.data(), bytes.size()), B_OK);
    BMessage copy;
    ASSERT_EQ(copy.Unflatten(bytes.data(), bytes.size(), BMessage::kDropPointers), B_OK);
    BMessenger found;
    ASSERT_EQ(copy.FindMessenger("replyto", &found), B_OK);
    EXPECT_EQ(found, messenger);
    BMessage reply;
    ASSERT_EQ(found.SendMessage('ping', &reply), B_OK);
    EXPECT_EQ(reply.what, uint32('pong'));

    // A messenger of another process without an application socket is no target.
    BMessenger foreign = BMessenger::MakeRemote("", 1, 5, BMessenger::kPreferredHandler);
    EXPECT_FALSE(foreign.IsValid());
    EXPECT_EQ(foreign.SendMessage('ping'), B_BAD_PORT_ID);
}

} // namespace
