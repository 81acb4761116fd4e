#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "MixerWindow.h"
#include "Tools.h"
#include "Velvane.h"
#include "Waiting.h"
#include "Weston.h"
#include "XServer.h"

// The program in a Wayland session: weston's headless backend with XWayland, as GNOME and
// KDE start by default. With SDL's X11 driver and with its Wayland driver asked for, the
// window shows on XWayland, a menu opens and a click reaches a mute box. The headless
// backend has no input seat, and XWayland without one cannot move a pointer: the clicks
// are sent to the windows as X events.

namespace {

const char* const kMixerTitle = "^Velvane \\(Volume\\)$";

int CountLines(const std::string& text, const std::string& part)
{
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
        count += line.find(part) != std::string::npos;
    return count;
}

class WestonTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        VELVANE_REQUIRE(missing_tools({"xdotool", "import", "weston", "Xwayland"}));
        std::string reason;
        ASSERT_TRUE(fWeston.Start(&reason)) << reason;
        fX.Attach(fWeston.XDisplay());
        fMixer = std::make_unique<Velvane>(fWeston.XDisplay(), "local");
        fMixer->SetVariable(std::string("SDL_VIDEODRIVER=") + GetParam());
        fMixer->SetVariable("WAYLAND_DISPLAY=" + fWeston.Socket());
    }

    void TearDown() override { fMixer.reset(); }

    // The visible windows without a name: weston's own, and the mixer's popup menus.
    std::vector<std::string> Unnamed() { return fX.Windows("^$"); }

    Weston fWeston;
    XServer fX;
    std::unique_ptr<Velvane> fMixer;
};

} // namespace

TEST_P(WestonTest, WindowMenuAndClickWorkThroughXWayland)
{
    ASSERT_TRUE(fMixer->Launch());
    std::vector<std::string> windows = fX.WaitForWindows(kMixerTitle, 1, 20000);
    ASSERT_EQ(windows.size(), 1u) << fMixer->Log() << fWeston.Log();
    MixerWindow window(fX, windows[0], fMixer->RuntimeDir() + "/shot.png");
    ASSERT_TRUE(window.Measure()) << "no mute box in the window";

    // Asked for Wayland, the display says in one line that it uses X11; asked for X11, nothing.
    std::string log = fMixer->Log();
    bool wayland = std::string(GetParam()) == "wayland";
    EXPECT_EQ(CountLines(log, "SDL display:"), wayland ? 1 : 0) << log;
    EXPECT_EQ(CountLines(log, "using X11"), wayland ? 1 : 0) << log;

    // A click on the first box mutes the channel: the tick goes.
    Screenshot shot;
    ASSERT_TRUE(window.Shoot(&shot));
    ASSERT_TRUE(window.BoxTicked(shot, 0));
    ASSERT_TRUE(fX.SendClick(window.Id(), window.BoxCentreX(0), window.BoxCentreY()));
    bool cleared = false;
    for (int i = 0; i < 100 && !cleared; i++) {
        Pause(50);
        cleared = window.Shoot(&shot) && !window.BoxTicked(shot, 0);
    }
    EXPECT_TRUE(cleared) << "the click did not reach the mute box";
    EXPECT_TRUE(window.BoxTicked(shot, 1));

    // "CC" opens its menu in a popup of its own; choosing its fourth item, "Pan", retitles.
    std::vector<std::string> before = Unnamed();
    int ccX = window.BarItemX(2);
    ASSERT_GE(ccX, 0);
    ASSERT_TRUE(fX.SendClick(window.Id(), ccX, window.ViewTop() / 2));
    std::string popup;
    for (int i = 0; i < 100 && popup.empty(); i++) {
        Pause(50);
        for (const std::string& candidate : Unnamed()) {
            if (std::find(before.begin(), before.end(), candidate) == before.end())
                popup = candidate;
        }
    }
    ASSERT_FALSE(popup.empty()) << "no menu opened";
    XServer::Geometry menu = fX.GeometryOf(popup);
    ASSERT_GT(menu.height, 50);
    // Ten items of one height fill the popup.
    ASSERT_TRUE(fX.SendClick(popup, 24, int(menu.height * 3.5 / 10)));
    EXPECT_EQ(fX.WaitForWindows("^Velvane \\(Pan\\)$", 1, 10000).size(), 1u) << fMixer->Log();

    fMixer->Process().Signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(fMixer->Process().Wait(15000, &status));
    EXPECT_EQ(status, 0) << fMixer->Log();
}

INSTANTIATE_TEST_SUITE_P(Drivers, WestonTest, ::testing::Values("x11", "wayland"));

// Wayland asked for and no X display: SDL would crash on this compositor, which has no
// input seat; the program says why in one line and ends with status 1 instead, rather than
// run on where nobody sees it.
TEST(WestonWithoutX, WaylandDriverNeverCrashes)
{
    VELVANE_REQUIRE(missing_tools({"weston"}));
    Weston weston;
    std::string reason;
    ASSERT_TRUE(weston.Start(&reason)) << reason;
    Velvane mixer("", "local");
    mixer.SetVariable("SDL_VIDEODRIVER=wayland");
    mixer.SetVariable("WAYLAND_DISPLAY=" + weston.Socket());
    ASSERT_TRUE(mixer.Launch());
    int status = -1;
    ASSERT_TRUE(mixer.Process().Wait(15000, &status)) << "it ran on without a display";
    EXPECT_EQ(status, 1) << mixer.Log();
    std::string log = mixer.Log();
    EXPECT_EQ(CountLines(log, "No display:"), 1) << log;
    EXPECT_EQ(CountLines(log, "wl_seat"), 1) << log;
}

// Another user's X server may have left its socket without a lock file: XWayland is given
// the next free display, as Xvfb's -displayfd takes one, and that socket stays as it was.
TEST(WestonDisplay, PassesOverADisplayWhoseSocketIsTaken)
{
    VELVANE_REQUIRE(missing_tools({"weston", "Xwayland"}));
    mkdir("/tmp/.X11-unix", 01777);
    int number = 0;
    struct stat info;
    while (stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &info) == 0 ||
           lstat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &info) == 0)
        number++;
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
    std::shared_ptr<void> removed(nullptr, [&](void*) {
        close(other);
        unlink(path.c_str());
    });
    ino_t inode = stat(path.c_str(), &info) == 0 ? info.st_ino : 0;

    Weston weston;
    std::string reason;
    ASSERT_TRUE(weston.Start(&reason)) << reason;
    EXPECT_NE(weston.XDisplay(), ":" + std::to_string(number));
    EXPECT_TRUE(stat(path.c_str(), &info) == 0 && info.st_ino == inode)
        << "the other server's socket was taken over";
}
