#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Application.h>
#include <OS.h>
#include <View.h>
#include <Window.h>
#include <headless/HeadlessDisplay.h>

namespace {

std::atomic<bool> sRunReturned{false};
std::atomic<bool> sTornDown{false};
// Stands for the program's own statics that views use while they are deleted; exit()
// destroys it.
std::set<const BView*> sLiveViews;

// A view whose deletion waits until Run() has returned (or a second has passed, which is
// what it comes to when Run() rightly waits for it): the window's teardown is then certain
// to overlap the program's exit unless the application joins the window's thread.
class SlowToDeleteView : public BView
{
public:
    SlowToDeleteView() : BView(BRect(0, 0, 9, 9), "slow", B_FOLLOW_NONE, 0)
    {
        sLiveViews.insert(this);
    }
    ~SlowToDeleteView() override
    {
        bigtime_t deadline = system_time() + 1000000;
        while (!sRunReturned && system_time() < deadline)
            snooze(1000);
        sLiveViews.erase(this);
        sTornDown = true;
    }
};

// The mixer's way out: closing a window asks the whole application to quit, with a second
// window still open.
class ClosingApp : public BApplication
{
public:
    explicit ClosingApp(const char* signature) : BApplication(signature) {}

    void ReadyToRun() override
    {
        BWindow* closing = new BWindow(BRect(0, 0, 99, 99), "closing", B_TITLED_WINDOW_LOOK,
                                       B_NORMAL_WINDOW_FEEL, B_QUIT_ON_WINDOW_CLOSE);
        closing->AddChild(new SlowToDeleteView);
        BWindow* other = new BWindow(BRect(120, 0, 219, 99), "other", B_TITLED_WINDOW_LOOK,
                                     B_NORMAL_WINDOW_FEEL, 0);
        closing->Show();
        other->Show();
        BPrivate::HeadlessDisplay::Get()->InjectClose(closing);
    }
};

int RunAndCloseTheWindow(const std::string& signature)
{
    BApplication::SetDefaultLaunchFlags(B_MULTIPLE_LAUNCH);
    if (BPrivate::HeadlessDisplay::Get() == nullptr)
        return 2;
    auto* app = new ClosingApp(signature.c_str());
    app->Run();
    // Read before the teardown may go on: only a teardown that Run() waited for is done.
    bool tornDown = sTornDown;
    sRunReturned = true;
    delete app;
    if (!tornDown)
        std::fprintf(stderr, "Run() returned while the closed window was deleting its views\n");
    return tornDown ? 0 : 1;
}

} // namespace

// The program returns from main() right after Run(): a window still deleting its views then
// uses what exit() destroys. The exit status says whether Run() waited; a sanitizer's report
// of the process' last moments fails the test too.
TEST(WindowExit, RunReturnsOnlyAfterTheClosedWindowHasDeletedItsViews)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char pattern[] = "/tmp/window-exit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string previous = runtime != nullptr ? runtime : "";
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    std::string signature = "application/x-vnd.velvane-window-exit-" + std::to_string(getpid());
    EXPECT_EXIT(std::exit(RunAndCloseTheWindow(signature)), ::testing::ExitedWithCode(0),
                ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error|terminate")));
    if (runtime != nullptr)
        setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}
