#include <jack/jack.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <Message.h>
#include <Messenger.h>

#include "AppSocket.h"
#include "ExternalClient.h"
#include "JackServer.h"
#include "MixerWindow.h"
#include "Tools.h"
#include "Velvane.h"
#include "Waiting.h"
#include "XServer.h"

// What the world outside does to the mixer on a real JACK server and a real X server:
// other processes that send it the kit's own messages, an X server that goes away.

namespace {

const char* const kMixerTitle = "^Velvane \\(Volume\\)$";
const char* const kSignature = "application/x-vnd.marrowfern-velvane";

size_t CountLines(const std::string& text, const std::string& part)
{
    std::istringstream lines(text);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line))
        count += line.find(part) != std::string::npos;
    return count;
}

bool WaitForPort(const std::string& name)
{
    for (int i = 0; i < 300; i++) {
        if (jack_port_by_name(ExternalClient::Shared().Client(), name.c_str()) != nullptr)
            return true;
        Pause(20);
    }
    return false;
}

class OutsideWorldTest : public ::testing::Test
{
protected:
    // The mixer on `x`, its input fed by the shared JACK client.
    void Start(XServer& x)
    {
        VELVANE_REQUIRE(missing_tools({"xdotool", "import", "jackd"}));
        std::string reason;
        VELVANE_REQUIRE(x.Start(&reason) ? "" : reason);
        VELVANE_REQUIRE(JackServer::Default().StartShared(&reason) ? "" : reason);
        ASSERT_TRUE(ExternalClient::Shared().Open("e2e-client"));
        fMixer = std::make_unique<Velvane>(x.Display(), "jack");
        ASSERT_TRUE(fMixer->Launch());
        std::vector<std::string> windows = x.WaitForWindows(kMixerTitle, 1, 15000);
        ASSERT_EQ(windows.size(), 1u) << fMixer->Log();
        fWindow = std::make_unique<MixerWindow>(x, windows[0], fMixer->RuntimeDir() + "/shot.png");
        ASSERT_TRUE(WaitForPort("velvane:Velvane IN")) << fMixer->Log();
        ASSERT_TRUE(fWindow->Measure()) << "no mute box in the window";
        ASSERT_EQ(jack_connect(ExternalClient::Shared().Client(),
                               ExternalClient::Shared().OutName().c_str(), "velvane:Velvane IN"),
                  0);
    }

    void TearDown() override
    {
        fWindow.reset();
        fMixer.reset();
        if (ExternalClient::Shared().Client() != nullptr)
            ExternalClient::Shared().Clear();
    }

    // One frame to a looper of the mixer, as any process of this user may write it.
    status_t SendToLooper(int32 looperToken, const BMessage& message)
    {
        const char* saved = getenv("XDG_RUNTIME_DIR");
        std::string previous = saved != nullptr ? saved : "";
        setenv("XDG_RUNTIME_DIR", fMixer->RuntimeDir().c_str(), 1);
        int fd = -1;
        status_t status = BPrivate::app_connect(kSignature, &fd, nullptr);
        if (status == B_OK) {
            status = BPrivate::write_frame(fd, looperToken, BMessenger::kPreferredHandler, 0,
                                           message, 1000000);
            close(fd);
        }
        if (saved != nullptr)
            setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        return status;
    }

    std::unique_ptr<Velvane> fMixer;
    std::unique_ptr<MixerWindow> fWindow;
};

} // namespace

// A resize to 100000 x 100000 once made the window tile 10^10 pixels for good, and 906
// redraw requests kept its thread busy for minutes; neither may come from outside.
TEST_F(OutsideWorldTest, KitMessagesFromAnotherProcessLeaveTheWindowAnswering)
{
    Start(XServer::Shared());
    if (IsSkipped() || HasFatalFailure())
        return;
    // The window's looper is among the first tokens of the process; send to all of them.
    constexpr int32 kTokens = 40;
    BMessage resize(B_WINDOW_RESIZED);
    resize.AddInt32("width", 100000);
    resize.AddInt32("height", 100000);
    BMessage sync('_SYN');
    for (int32 token = 1; token <= kTokens; token++)
        ASSERT_EQ(SendToLooper(token, resize), B_OK);
    for (int i = 0; i < 906; i++)
        ASSERT_EQ(SendToLooper(1 + i % kTokens, sync), B_OK);

    // The window still takes a click: the box of channel 3 clears.
    fWindow->Click(4, fWindow->Geometry().height - 4);
    fWindow->Click(fWindow->BoxCentreX(2), fWindow->BoxCentreY());
    Screenshot shot;
    bool cleared = false;
    for (int i = 0; i < 100 && !cleared; i++) {
        cleared = fWindow->Shoot(&shot) && !fWindow->BoxTicked(shot, 2);
        if (!cleared)
            Pause(50);
    }
    EXPECT_TRUE(cleared) << "the window did not answer a click";
    EXPECT_EQ(XServer::Shared().GeometryOf(fWindow->Id()).width, fWindow->Geometry().width);

    fMixer->Process().Signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(fMixer->Process().Wait(15000, &status)) << "SIGTERM did not end the program";
    EXPECT_EQ(status, 0);
    std::string log = fMixer->Log();
    EXPECT_EQ(CountLines(log, "refused the kit's own message '_WRS'"), size_t(kTokens)) << log;
    EXPECT_EQ(CountLines(log, "refused the kit's own message '_SYN'"), 906u);
}

// A logout ends the X server while MIDI flows: Xlib's own handler called exit() on the
// display thread while the other threads ran on, and the program crashed now and then.
TEST_F(OutsideWorldTest, LostXServerWhileMidiFlowsEndsWithOneLineAndStatusOne)
{
    XServer own; // this one is killed
    Start(own);
    if (IsSkipped() || HasFatalFailure())
        return;
    std::atomic<bool> playing{true};
    std::thread player([&] {
        for (uint8 value = 0; playing; value = (value + 1) & 0x7F) {
            ExternalClient::Shared().Send({0xB0, 0x07, value});
            Pause(1);
        }
    });
    Pause(200);
    own.Stop();
    int status = -1;
    bool ended = fMixer->Process().Wait(20000, &status);
    playing = false;
    player.join();
    ASSERT_TRUE(ended) << "the program kept running without its X server";
    EXPECT_EQ(status, 1) << fMixer->Log();
    std::string log = fMixer->Log();
    // The kit's line, not Xlib's "(explicit kill or server shutdown)" before its exit().
    EXPECT_EQ(CountLines(log, "X connection to " + own.Display() +
                                  " broken (the X server went away); quitting"),
              1u)
        << log;
    EXPECT_EQ(CountLines(log, "X connection"), 1u) << log;
    EXPECT_EQ(CountLines(log, "XIO"), 0u) << log;
}
