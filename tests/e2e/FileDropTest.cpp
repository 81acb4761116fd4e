#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "MixerWindow.h"
#include "Tools.h"
#include "Velvane.h"
#include "XServer.h"
#include "XdndSource.h"

// Image files dropped on the mixer window from outside, through the X drag-and-drop protocol
// as a file manager sends them: the real program on a private X server, on the in-process
// MIDI service.

namespace {

const char* const kMixerTitle = "^Velvane \\(Volume\\)$";
constexpr uint32_t kPanelGrey = 0xD8D8D8;
// 0xC08040 under a black fill of alpha 64: each component becomes c * 191 / 255.
constexpr uint32_t kDarkenedTile = 0x8F5F2F;
const char* const kErrorLine = "*** ERROR: ";

bool Near(uint32_t pixel, uint32_t colour)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 1)
            return false;
    }
    return true;
}

std::string Hex(uint32_t pixel)
{
    char text[8];
    snprintf(text, sizeof(text), "%06X", unsigned(pixel));
    return text;
}

int CountLines(const std::string& log, const std::string& start)
{
    int count = 0;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        count += line.compare(0, start.size(), start) == 0 ? 1 : 0;
    return count;
}

// Waits up to `timeoutMs` for `condition`, checking it every few tens of milliseconds.
bool WaitFor(int timeoutMs, const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return true;
}

std::string Explain(const XdndSource::Outcome& outcome)
{
    std::ostringstream stream;
    stream << "XdndAware " << outcome.awareVersion << ", status "
           << (outcome.statusSeen ? (outcome.accepted ? "accept" : "refuse") : "none") << ", data "
           << (outcome.dataSent ? "sent" : "not asked for") << ", finished "
           << (outcome.finished ? (outcome.finishAccepted ? "accepted" : "refused") : "no")
           << (outcome.error.empty() ? "" : ": " + outcome.error);
    return stream.str();
}

class FileDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VELVANE_REQUIRE(missing_tools({"xdotool", "import", "convert"}));
        std::string reason;
        VELVANE_REQUIRE(XServer::Shared().Start(&reason) ? "" : reason);
        fMixer = std::make_unique<Velvane>(XServer::Shared().Display(), "local");
        ASSERT_TRUE(fMixer->Launch());
        std::vector<std::string> windows = XServer::Shared().WaitForWindows(kMixerTitle, 1, 15000);
        ASSERT_EQ(windows.size(), 1u) << fMixer->Log();
        fWindow = std::make_unique<MixerWindow>(XServer::Shared(), windows[0],
                                                fMixer->RuntimeDir() + "/shot.png");
        ASSERT_TRUE(fWindow->Measure()) << "no mute box in the window";
        fSource = std::make_unique<XdndSource>(XServer::Shared().Display());
    }

    void TearDown() override
    {
        fSource.reset();
        fWindow.reset();
        fMixer.reset();
    }

    std::string File(const std::string& name) const { return fMixer->RuntimeDir() + "/" + name; }

    XdndSource::Outcome Drop(const std::string& path)
    {
        // Bottom left, below the first fader and left of it: only the background is there.
        return fSource->Drop(std::stoul(fWindow->Id()), 5, fWindow->Geometry().height - 5, path,
                             3000);
    }

    // The colours of two places of the background where no control lies: the drop point,
    // and the gap between the eighth and the ninth fader, far from the first tile.
    std::vector<uint32_t> Background()
    {
        Screenshot shot;
        if (!fWindow->Shoot(&shot))
            return {};
        int y = fWindow->Geometry().height - 5;
        return {shot.At(5, y), shot.At(MixerWindow::FaderLeft(8) - 5, y)};
    }

    bool BackgroundIs(uint32_t colour, std::vector<uint32_t>* seen)
    {
        *seen = Background();
        return seen->size() == 2 && Near((*seen)[0], colour) && Near((*seen)[1], colour);
    }

    std::string Describe(const std::vector<uint32_t>& seen) const
    {
        std::string text = "background:";
        for (uint32_t pixel : seen)
            text += " " + Hex(pixel);
        return text + "\nlog:\n" + fMixer->Log();
    }

    std::unique_ptr<Velvane> fMixer;
    std::unique_ptr<MixerWindow> fWindow;
    std::unique_ptr<XdndSource> fSource;
};

} // namespace

TEST_F(FileDropTest, DroppedImageTilesTheBackgroundUntilCtrlB)
{
    // A space in the name, as file managers escape it in the URI (%20).
    std::string image = File("tile c08040.png");
    ChildProcess::Shell("convert -size 40x30 'xc:#c08040' '" + image + "'");
    ASSERT_TRUE(std::ifstream(image).good()) << "convert made no image";
    std::string text = File("notes.txt");
    std::ofstream(text) << "Not a picture.\n";

    std::vector<uint32_t> seen;
    ASSERT_TRUE(BackgroundIs(kPanelGrey, &seen)) << Describe(seen);

    XdndSource::Outcome outcome = Drop(image);
    ASSERT_TRUE(outcome.finished && outcome.finishAccepted) << Explain(outcome);
    EXPECT_TRUE(WaitFor(3000, [&] { return BackgroundIs(kDarkenedTile, &seen); }))
        << Describe(seen);
    EXPECT_EQ(CountLines(fMixer->Log(), kErrorLine), 0) << fMixer->Log();

    outcome = Drop(text);
    ASSERT_TRUE(outcome.finished && outcome.finishAccepted) << Explain(outcome);
    EXPECT_TRUE(WaitFor(3000, [&] { return CountLines(fMixer->Log(), kErrorLine) > 0; }))
        << fMixer->Log();
    EXPECT_EQ(CountLines(fMixer->Log(), kErrorLine), 1) << fMixer->Log();
    EXPECT_TRUE(BackgroundIs(kDarkenedTile, &seen)) << Describe(seen);

    XServer::Shared().XDoTool("key --window " + fWindow->Id() + " ctrl+b");
    EXPECT_TRUE(WaitFor(3000, [&] { return BackgroundIs(kPanelGrey, &seen); })) << Describe(seen);
}

// Files made to break the decoders: a PNM that SDL2_image reads as 30000 x 30000 (2.7 GB)
// and a TIFF whose width times height overflows. Each is refused with one line, in the
// decoder's own process; the mixer goes on and still takes a good image.
TEST_F(FileDropTest, HostileImagesAreRefusedAndTheMixerGoesOn)
{
    std::string bomb = File("bomb.pnm");
    std::ofstream(bomb, std::ios::binary) << "P6 #\r30000 30000\n 1 1 255\n"
                                          << std::string(9, '\x7f');
    auto le16 = [](uint32_t v) { return std::string{(char)v, (char)(v >> 8)}; };
    auto le32 = [&](uint32_t v) { return le16(v) + le16(v >> 16); };
    std::string tiff = File("overflow.tif");
    std::ofstream(tiff, std::ios::binary) << std::string("II*\0", 4) + le32(8) + le16(2) +
                                                 le16(256) + le16(4) + le32(1) + le32(0xFFFFFFFF) +
                                                 le16(257) + le16(4) + le32(1) + le32(0xFFFFFFFF) +
                                                 le32(0) + std::string(64, '\0');
    std::string image = File("tile.png");
    ChildProcess::Shell("convert -size 40x30 'xc:#c08040' '" + image + "'");
    ASSERT_TRUE(std::ifstream(image).good()) << "convert made no image";

    std::vector<uint32_t> seen;
    int errors = 0;
    for (const std::string& path : {bomb, tiff}) {
        SCOPED_TRACE(path);
        XdndSource::Outcome outcome = Drop(path);
        ASSERT_TRUE(outcome.finished && outcome.finishAccepted) << Explain(outcome);
        errors++;
        EXPECT_TRUE(WaitFor(3000, [&] { return CountLines(fMixer->Log(), kErrorLine) >= errors; }))
            << fMixer->Log();
        EXPECT_EQ(CountLines(fMixer->Log(), kErrorLine), errors) << fMixer->Log();
        EXPECT_TRUE(BackgroundIs(kPanelGrey, &seen)) << Describe(seen);
        ASSERT_TRUE(fMixer->Process().Running()) << fMixer->Log();
    }
    XdndSource::Outcome outcome = Drop(image);
    ASSERT_TRUE(outcome.finished && outcome.finishAccepted) << Explain(outcome);
    EXPECT_TRUE(WaitFor(3000, [&] { return BackgroundIs(kDarkenedTile, &seen); }))
        << Describe(seen);
}
