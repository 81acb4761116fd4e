/*
 * Runs a real BApplication inside the test process and checks that it stays the only one, how it
 * negotiates a quit, what it reports about itself, its pulses and the syntax of signatures. The
 * fixture constructs the application on the test's thread, while its message loop runs on a
 * spawned one that reports back through semaphores. SetUp() returns once ReadyToRun() has released
 * its semaphore, so a fixture test starts with a live loop. TearDown() ends the loop, joins the
 * thread and only then deletes the object, which the loop uses to the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include <Application.h>
#include <Debug.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>

namespace {

// Counts for the whole process and is not reset between tests.
std::atomic<int> sDebuggerCalls{0};

void count_debugger(const char*)
{
    sDebuggerCalls++;
}

// A window-like looper that answers quit requests as told and reports its deletion.
class QuitLooper : public BLooper
{
public:
    QuitLooper(bool agree, std::atomic<int>* deleted) : fAgree(agree), fDeleted(deleted) {}
    ~QuitLooper() override
    {
        // A looper may outlive the application, in which case there is no list to leave.
        // Unregistering comes before the count goes up, so a test that sees the new count also
        // finds the looper gone from the list.
        if (be_app != nullptr)
            be_app->UnregisterQuitLooper(this);
        (*fDeleted)++;
    }
    bool QuitRequested() override { return fAgree; }
    // Read on the looper's thread, so a test that changes it while the looper runs must hold the
    // looper's lock.
    bool fAgree;
    std::atomic<int>* fDeleted;
};

class TestApp : public BApplication
{
public:
    explicit TestApp(const char* signature, status_t* status) : BApplication(signature, status) {}
    void ReadyToRun() override
    {
        // Counted before the release, so SetUp() cannot wake and let a test read a stale 0.
        fReady++;
        release_sem(fReadySem);
    }
    void Pulse() override { release_sem(fPulseSem); }
    std::atomic<int> fReady{0};
    // Both start empty, so a waiter blocks until a hook runs. The fixture deletes them after the
    // loop's thread has ended.
    sem_id fReadySem = create_sem(0, "ready");
    sem_id fPulseSem = create_sem(0, "pulse");
};

// The application runs on a thread of its own, in a runtime folder of its own.
class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp() writes the final name into this array, so it must be writable and holds the
        // real path afterwards.
        char pattern[] = "/tmp/appkit-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRuntime = pattern;
        // Must come before the application is constructed, so that it sees this folder from the
        // start.
        setenv("XDG_RUNTIME_DIR", pattern, 1);
        std::string signature = "application/x-vnd.kit-inprocess-" + std::to_string(getpid());
        status_t status;
        fApp = new TestApp(signature.c_str(), &status);
        ASSERT_EQ(status, B_OK);
        fRunner = spawn_thread(
            [](void* data) -> int32 {
                static_cast<BApplication*>(data)->Run();
                return 0;
            },
            "app runner", B_NORMAL_PRIORITY, fApp);
        resume_thread(fRunner);
        ASSERT_EQ(acquire_sem_etc(fApp->fReadySem, 1, B_RELATIVE_TIMEOUT, 5000000), B_OK);
    }
    void TearDown() override
    {
        // Also runs after a test in which the loop has already ended, so the result of the wait is
        // not checked.
        fApp->Quit();
        wait_for_thread(fRunner, nullptr);
        delete_sem(fApp->fReadySem);
        delete_sem(fApp->fPulseSem);
        delete fApp;
        EXPECT_EQ(be_app, nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(fRuntime, ignored);
    }

    std::string fRuntime;
    TestApp* fApp = nullptr;
    thread_id fRunner = -1;
};

TEST_F(ApplicationTest, OneApplicationPerProcess)
{
    EXPECT_EQ(be_app, fApp);
    EXPECT_TRUE(be_app_messenger.IsValid());
    EXPECT_EQ(fApp->fReady, 1);
    // The hook turns the debugger call of the second constructor into a count, and is put back
    // right after it.
    debugger_hook previous = set_debugger_hook(count_debugger);
    status_t status;
    auto* second = new BApplication("application/x-vnd.kit-second", &status);
    set_debugger_hook(previous);
    EXPECT_EQ(sDebuggerCalls, 1);
    EXPECT_NE(status, B_OK);
    EXPECT_EQ(be_app, fApp);
    // Deleting the rejected object must leave the global pointer to the first one alone.
    delete second;
    EXPECT_EQ(be_app, fApp);
}

TEST_F(ApplicationTest, QuitRequestAsksTheRegisteredLoopers)
{
    std::atomic<int> deleted{0};
    auto* stubborn = new QuitLooper(false, &deleted);
    auto* willing = new QuitLooper(true, &deleted);
    stubborn->Run();
    willing->Run();
    fApp->RegisterQuitLooper(willing);
    fApp->RegisterQuitLooper(stubborn);
    EXPECT_EQ(fApp->CountQuitLoopers(), 2);

    // Sending with a reply waits for the answer, so the counts below can be read without polling.
    BMessage reply;
    ASSERT_EQ(be_app_messenger.SendMessage(B_QUIT_REQUESTED, &reply), B_OK);
    // The willing one went; the stubborn one refused, so the application still runs.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(fApp->CountQuitLoopers(), 1);
    EXPECT_TRUE(be_app_messenger.IsValid());

    ASSERT_TRUE(stubborn->Lock());
    stubborn->fAgree = true;
    stubborn->Unlock();
    ASSERT_EQ(be_app_messenger.SendMessage(B_QUIT_REQUESTED, &reply), B_OK);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(wait_for_thread(fRunner, nullptr), B_OK);
    EXPECT_FALSE(be_app_messenger.IsValid());
}

TEST_F(ApplicationTest, AppInfoNamesTheRunningProgram)
{
    app_info info;
    ASSERT_EQ(fApp->GetAppInfo(&info), B_OK);
    EXPECT_EQ(info.team, getpid());
    EXPECT_STREQ(info.signature, fApp->Signature());
    EXPECT_EQ(info.flags & B_LAUNCH_MASK, B_SINGLE_LAUNCH);
    ASSERT_NE(info.ref.name, nullptr);
    EXPECT_STREQ(info.ref.name, "app_tests");
}

TEST_F(ApplicationTest, PulsesArriveAtTheirRate)
{
    // One pulse per 2000 microseconds makes three in about 6 ms. The limit of 5 s only bounds a
    // failure, so a slow machine still passes.
    fApp->SetPulseRate(2000);
    EXPECT_EQ(acquire_sem_etc(fApp->fPulseSem, 3, B_RELATIVE_TIMEOUT, 5000000), B_OK);
    fApp->SetPulseRate(0);
}

TEST(ApplicationSignatureTest, OnlyApplicationTypesAreSignatures)
{
    // The cases pin the rule down: the type is compared without regard to case, and exactly one
    // slash and a non-empty subtype without blanks are required. Null is a permitted argument that
    // yields false.
    struct Case
    {
        const char* signature;
        bool valid;
    } cases[] = {
        {"application/x-vnd.marrowfern-velvane", true},
        {"Application/X-Vnd.Case", true},
        {"application/", false},
        {"text/plain", false},
        {"application/a b", false},
        {"application/a/b", false},
        {"application", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BApplication::IsValidSignature(c.signature), c.valid)
            << (c.signature ? c.signature : "NULL");
}

} // namespace
