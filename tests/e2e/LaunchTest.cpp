#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "MixerWindow.h"
#include "PopupMenu.h"
#include "Tools.h"
#include "Velvane.h"
#include "XServer.h"

// Starting, relaunching and quitting the program on the in-process MIDI service: what a
// user sees of its life on a real display.

namespace {

const char* const kMixerTitle = "^Velvane \\(Volume\\)$";

class LaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VELVANE_REQUIRE(missing_tools({"xdotool"}));
        std::string reason;
        VELVANE_REQUIRE(XServer::Shared().Start(&reason) ? "" : reason);
        fMixer = std::make_unique<Velvane>(X().Display(), "local");
    }

    void TearDown() override { fMixer.reset(); }

    XServer& X() { return XServer::Shared(); }

    // Launches the program and waits for its one window.
    std::string LaunchAndWait()
    {
        if (!fMixer->Launch())
            return "";
        std::vector<std::string> windows = X().WaitForWindows(kMixerTitle, 1, 15000);
        return windows.size() == 1 ? windows[0] : "";
    }

    std::unique_ptr<Velvane> fMixer;
};

// The lock file by which a running instance claims the signature.
std::string LockFile(const std::string& runtimeDir)
{
    std::string folder = runtimeDir + "/kit-apps";
    DIR* directory = opendir(folder.c_str());
    std::string found;
    while (directory != nullptr) {
        dirent* entry = readdir(directory);
        if (entry == nullptr)
            break;
        std::string name = entry->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)
            found = folder + "/" + name;
    }
    if (directory != nullptr)
        closedir(directory);
    return found;
}

} // namespace

TEST_F(LaunchTest, AMixerOfAnotherNameRunsBesideAndTakesItsMix)
{
    ASSERT_FALSE(LaunchAndWait().empty()) << fMixer->Log();
    std::string mix = fMixer->RuntimeDir() + "/pan.mix";
    std::ofstream(mix) << "velvane-mix 1\nshown 10\ncc 10 20 - - - - - - - - - - - - - - -\n";
    ChildProcess keys;
    ASSERT_TRUE(fMixer->Launch(keys, "keys.log", {"--name", "Keys", "--mix", mix}));
    // Its own instance, not a hand-over to the one that runs: a second window, which shows
    // the mix's controller.
    EXPECT_EQ(1u, X().WaitForWindows("^Velvane \\(Pan\\)$", 1, 15000).size())
        << fMixer->Log("keys.log");
    EXPECT_TRUE(keys.Running());

    // A second mixer of that name hands over to it, as the usual one does.
    ChildProcess again;
    ASSERT_TRUE(fMixer->Launch(again, "again.log", {"--name", "Keys"}));
    int status = -1;
    ASSERT_TRUE(again.Wait(10000, &status));
    EXPECT_EQ(0, status) << fMixer->Log("again.log");
    EXPECT_EQ(2u, X().WaitForWindows("^Velvane \\((Pan|Volume)\\)$", 2, 2000).size());
    keys.Stop();
}

TEST_F(LaunchTest, SecondLaunchExitsZeroAndOpensNoWindow)
{
    ASSERT_FALSE(LaunchAndWait().empty()) << fMixer->Log();
    ChildProcess second;
    ASSERT_TRUE(fMixer->Launch(second, "second.log"));
    int status = -1;
    ASSERT_TRUE(second.Wait(15000, &status)) << "the second launch kept running";
    EXPECT_EQ(status, 0) << fMixer->Log("second.log");
    // A window the second launch had opened would be mapped before it exited.
    EXPECT_EQ(X().Windows(kMixerTitle).size(), 1u) << fMixer->Log();
    EXPECT_TRUE(fMixer->Process().Running());
}

// The window that had the focus last comes to the front with the focus, although another
// window was opened after it and lies on top of it.
TEST_F(LaunchTest, SecondLaunchRaisesAndFocusesTheMostRecentWindow)
{
    std::string first = LaunchAndWait();
    ASSERT_FALSE(first.empty()) << fMixer->Log();
    ASSERT_EQ(fMixer->SendNew(), 0) << fMixer->Log("kit-send.log");
    std::vector<std::string> windows = X().WaitForWindows(kMixerTitle, 2, 10000);
    ASSERT_EQ(windows.size(), 2u);
    std::string second = windows[0] == first ? windows[1] : windows[0];
    ASSERT_TRUE(X().StackedAbove(second, first));

    // The user clicks into the first window (it gets the focus, not the stacking order),
    // then into the desktop: the first stays the most recent.
    X().XDoTool("windowfocus --sync " + first);
    ASSERT_TRUE(X().WaitForFocus(first, 5000));
    X().XDoTool("windowfocus --sync " + X().Root());
    ASSERT_TRUE(X().WaitForFocus(X().Root(), 5000));
    ASSERT_TRUE(X().StackedAbove(second, first));

    ChildProcess relaunch;
    ASSERT_TRUE(fMixer->Launch(relaunch, "relaunch.log"));
    int status = -1;
    ASSERT_TRUE(relaunch.Wait(15000, &status)) << "the second launch kept running";
    EXPECT_EQ(status, 0) << fMixer->Log("relaunch.log");
    EXPECT_TRUE(X().WaitForFocus(first, 10000)) << fMixer->Log();
    EXPECT_TRUE(X().StackedAbove(first, second));
    EXPECT_EQ(X().Windows(kMixerTitle).size(), 2u);
}

TEST_F(LaunchTest, NewMessageOpensASecondWindow)
{
    ASSERT_FALSE(LaunchAndWait().empty()) << fMixer->Log();
    ASSERT_EQ(fMixer->SendNew(), 0) << fMixer->Log("kit-send.log");
    EXPECT_EQ(X().WaitForWindows(kMixerTitle, 2, 10000).size(), 2u);
    ASSERT_EQ(fMixer->SendNew(), 0) << fMixer->Log("kit-send.log");
    EXPECT_EQ(X().WaitForWindows(kMixerTitle, 3, 10000).size(), 3u);
}

TEST_F(LaunchTest, QuitsWithStatusZeroOnSigterm)
{
    ASSERT_FALSE(LaunchAndWait().empty()) << fMixer->Log();
    fMixer->Process().Signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(fMixer->Process().Wait(15000, &status)) << "SIGTERM did not end the program";
    EXPECT_EQ(status, 0) << fMixer->Log();
}

TEST_F(LaunchTest, ClosingTheWindowQuitsWithStatusZero)
{
    std::string window = LaunchAndWait();
    ASSERT_FALSE(window.empty()) << fMixer->Log();
    // With a second window open, closing the first still quits the whole program.
    ASSERT_EQ(fMixer->SendNew(), 0);
    ASSERT_EQ(X().WaitForWindows(kMixerTitle, 2, 10000).size(), 2u);
    ASSERT_TRUE(X().Close(window));
    int status = -1;
    ASSERT_TRUE(fMixer->Process().Wait(15000, &status)) << "closing the window did not quit";
    EXPECT_EQ(status, 0) << fMixer->Log();
    EXPECT_TRUE(X().Windows(kMixerTitle).empty());
}

// An instance that holds the signature but never answers (hung, or stopped in a debugger)
// makes the next launch's application set-up fail.
TEST_F(LaunchTest, FailedSetUpReportsTheErrorAndExitsOne)
{
    ASSERT_FALSE(LaunchAndWait().empty()) << fMixer->Log();
    std::string lockFile = LockFile(fMixer->RuntimeDir());
    ASSERT_FALSE(lockFile.empty()) << "the running program made no lock file";
    fMixer->Process().Signal(SIGTERM);
    ASSERT_TRUE(fMixer->Process().Wait(15000, nullptr));

    int lock = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(fMixer->Launch());
    int status = -1;
    bool ended = fMixer->Process().Wait(20000, &status);
    close(lock);
    ASSERT_TRUE(ended) << "the launch did not give up";
    EXPECT_EQ(status, 1);
    std::string log = fMixer->Log();
    EXPECT_NE(log.find("\nERROR: "), std::string::npos) << log;
    EXPECT_TRUE(X().Windows(kMixerTitle).empty());
}

namespace {

struct Measured
{
    XServer::Geometry window;
    XServer::Geometry menu;
    int ccX = -1;
    int barY = -1;
};

} // namespace

// At scale 2 the window, its menu and every click are twice the size in the server's pixels,
// while the program's layout stays the same: "CC" and its fourth item are found where the
// same launch at scale 1 had them, doubled.
TEST_F(LaunchTest, AtScaleTwoEverythingIsTwiceAsLargeAndClicksLandInPlace)
{
    auto open = [&](Velvane& mixer, int scale, Measured* measured) {
        ASSERT_TRUE(mixer.Launch());
        std::vector<std::string> windows = X().WaitForWindows(kMixerTitle, 1, 15000);
        ASSERT_EQ(windows.size(), 1u) << mixer.Log();
        MixerWindow window(X(), windows[0], mixer.RuntimeDir() + "/shot.png");
        measured->window = X().GeometryOf(windows[0]);
        if (scale == 1) {
            ASSERT_TRUE(window.Measure());
            measured->ccX = window.BarItemX(2);
            measured->barY = window.ViewTop() / 2;
            ASSERT_GE(measured->ccX, 0);
        }
        std::vector<std::string> before = PopupMenu::Popups(X());
        X().XDoTool("mousemove --window " + windows[0] + " " +
                    std::to_string(measured->ccX * scale) + " " +
                    std::to_string(measured->barY * scale) + " click 1");
        PopupMenu menu;
        ASSERT_TRUE(menu.WaitForNew(X(), before, mixer.RuntimeDir() + "/menu.png"));
        measured->menu = menu.Geometry();
        // The ten controllers, a separator and "Other…".
        ASSERT_EQ(menu.Count(), 12);
        menu.Choose(3);
        EXPECT_EQ(X().WaitForWindows("^Velvane \\(Pan\\)$", 1, 10000).size(), 1u) << mixer.Log();
        mixer.Process().Signal(SIGTERM);
        ASSERT_TRUE(mixer.Process().Wait(15000, nullptr));
    };
    Measured single;
    open(*fMixer, 1, &single);
    ASSERT_FALSE(HasFatalFailure());
    Velvane doubled(X().Display(), "local");
    doubled.SetVariable("VELVANE_SCALE=2");
    Measured twice;
    twice.ccX = single.ccX;
    twice.barY = single.barY;
    open(doubled, 2, &twice);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(twice.window.width, 2 * single.window.width);
    EXPECT_EQ(twice.window.height, 2 * single.window.height);
    EXPECT_EQ(twice.menu.width, 2 * single.menu.width);
    EXPECT_EQ(twice.menu.height, 2 * single.menu.height);
    EXPECT_EQ(twice.menu.x - twice.window.x, 2 * (single.menu.x - single.window.x));
}
