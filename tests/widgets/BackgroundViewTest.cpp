#include "WidgetTestSupport.h"

#include <ZBackgroundBitmapView.h>

#include <AppDefs.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

using namespace widgets_test;

namespace {

constexpr rgb_color kPanel = {216, 216, 216, 255};
constexpr rgb_color kMarker = {255, 0, 255, 255};

class ProbeBackground : public ZBackgroundBitmapView
{
public:
    ProbeBackground(BRect frame) : ZBackgroundBitmapView(frame, "Top View", B_DRAW_ON_CHILDREN) {}
    BBitmap* Tile() const { return fBitmap; }
    bool Highlighted() const { return fDropHighlight; }
    bool DragStarted() const { return fDragStarted; }
};

// Records what is dropped on it.
class DropRecorder : public BView
{
public:
    DropRecorder(BRect frame) : BView(frame, "recorder", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->WasDropped())
            fDrops++;
        BView::MessageReceived(message);
    }
    int32 fDrops = 0;
};

// A bitmap that hosts views, filled with a marker colour, for drawing without a window.
std::unique_ptr<BBitmap> MakeHost(BRect bounds)
{
    auto host = std::make_unique<BBitmap>(bounds, B_RGBA32, true);
    for (int32 y = 0; y < host->PixelHeight(); y++) {
        for (int32 x = 0; x < host->PixelWidth(); x++)
            SetPixel(host.get(), x, y, kMarker);
    }
    return host;
}

rgb_color TileColor(int32 x, int32 y)
{
    return Darkened(PatternColor(x, y));
}

class BackgroundViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fWindow = std::make_unique<TestWindow>(BRect(50, 50, 449, 349));
        fView = new ProbeBackground(BRect(0, 0, 399, 299));
        fRecorder = new DropRecorder(BRect(300, 0, 399, 99));
        fWindow->Add(fView);
        fView->AddChild(fRecorder);
        fWindow->Flush();
        fNotices = new NoticeCounter;
        fWindow->Window()->Lock();
        fView->StartWatching(BMessenger(fNotices), kBitmapChangedNotice);
        fWindow->Window()->Unlock();
    }
    void TearDown() override
    {
        AwaitReaders();
        fWindow.reset();
        NoticeCounter::Stop(fNotices);
    }

    BRect TileBounds()
    {
        fWindow->Window()->Lock();
        BRect bounds = fView->Tile()->Bounds();
        fWindow->Window()->Unlock();
        return bounds;
    }

    void DropImage(int32 width, int32 height)
    {
        std::unique_ptr<BBitmap> image(MakePatternBitmap(width, height));
        std::string path = fFolder / "image.png";
        ASSERT_EQ(WritePNG(image.get(), path), B_OK);
        int32 before = fNotices->Count();
        fWindow->DropFile(BPoint(20, 200), path);
        fNotices->AwaitCount(before + 1);
    }

    std::unique_ptr<TestWindow> fWindow;
    ProbeBackground* fView = nullptr;
    DropRecorder* fRecorder = nullptr;
    NoticeCounter* fNotices = nullptr;
    TempDir fFolder;
};

} // namespace

TEST_F(BackgroundViewTest, NewViewShowsThePanelWithA33PixelTile)
{
    EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), kPanel);
    EXPECT_EQ(TileBounds(), BRect(0, 0, 32, 32));
    fWindow->Window()->Lock();
    EXPECT_EQ(fView->Tile()->ColorSpace(), B_RGBA32);
    EXPECT_EQ(PixelAt(*fView->Tile(), 32, 32), kPanel);
    fWindow->Window()->Unlock();

    std::unique_ptr<BBitmap> frame(fWindow->Pixels());
    ASSERT_NE(frame, nullptr);
    for (BPoint p : {BPoint(0, 0), BPoint(32, 32), BPoint(150, 120), BPoint(299, 299)})
        EXPECT_TRUE(NearlyEqual(PixelAt(*frame, int32(p.x), int32(p.y)), kPanel, 0));
}

TEST_F(BackgroundViewTest, SmallDroppedImageBecomesADarkenedTileEvery63By47)
{
    DropImage(64, 48);
    EXPECT_EQ(TileBounds(), BRect(0, 0, 63, 47));
    EXPECT_EQ(fNotices->LastName(), "Top View");

    std::unique_ptr<BBitmap> frame(fWindow->Pixels());
    ASSERT_NE(frame, nullptr);
    for (BPoint p : {BPoint(0, 0), BPoint(62, 46), BPoint(63, 0), BPoint(70, 50), BPoint(130, 95),
                     BPoint(250, 290), BPoint(299, 200)}) {
        int32 x = int32(p.x), y = int32(p.y);
        rgb_color expected = TileColor(x % 63, y % 47);
        rgb_color shown = PixelAt(*frame, x, y);
        EXPECT_TRUE(NearlyEqual(shown, expected))
            << x << "," << y << ": " << shown << " vs " << expected;
    }
}

TEST_F(BackgroundViewTest, DarkeningTakesExactlyAQuarterOffABrightPixel)
{
    // Black at alpha 64 over white leaves 255 * 191 / 255: a unit more or less is another
    // darkening, which the tolerant comparisons elsewhere let through.
    std::unique_ptr<BBitmap> white = MakeHost(BRect(0, 0, 39, 39));
    for (int32 y = 0; y < 40; y++) {
        for (int32 x = 0; x < 40; x++)
            SetPixel(white.get(), x, y, Grey(255));
    }
    fWindow->Window()->Lock();
    fView->SetBitmap(white.get());
    rgb_color tile = PixelAt(*fView->Tile(), 20, 20);
    fWindow->Window()->Unlock();
    EXPECT_TRUE(NearlyEqual(tile, Grey(191), 0)) << tile;

    fWindow->Flush();
    std::unique_ptr<BBitmap> frame(fWindow->Pixels());
    ASSERT_NE(frame, nullptr);
    rgb_color shown = PixelAt(*frame, 20, 20);
    EXPECT_TRUE(NearlyEqual(shown, Grey(191), 0)) << shown;
}

TEST_F(BackgroundViewTest, LargeDroppedImageIsScaledToFitAndRepeatedBelow)
{
    DropImage(1000, 500);
    BRect tile = TileBounds();
    EXPECT_FLOAT_EQ(tile.left, 0);
    EXPECT_FLOAT_EQ(tile.top, 0);
    EXPECT_NEAR(tile.right, 399, 0.01);
    EXPECT_NEAR(tile.bottom, 199.3, 0.1);
    fWindow->Window()->Lock();
    EXPECT_EQ(fView->Tile()->ColorSpace(), B_RGB32);
    fWindow->Window()->Unlock();

    // The second row of tiles starts at y = 200 and is the first row again.
    std::unique_ptr<BBitmap> frame(fWindow->Pixels());
    ASSERT_NE(frame, nullptr);
    for (int32 x : {0, 57, 211, 298})
        EXPECT_EQ(PixelAt(*frame, x, 205).red, PixelAt(*frame, x, 5).red) << x;
}

TEST_F(BackgroundViewTest, DrawStartsAtTheTileThatMeetsTheUpdateRectangle)
{
    std::unique_ptr<BBitmap> host = MakeHost(BRect(0, 0, 199, 99));
    ProbeBackground* view = new ProbeBackground(BRect(0, 0, 199, 99));
    std::unique_ptr<BBitmap> pattern(MakePatternBitmap(33, 33));
    ASSERT_TRUE(host->Lock());
    host->AddChild(view);
    view->SetBitmap(pattern.get());
    view->Draw(BRect(70, 10, 120, 40));
    host->Unlock();

    // Period 32: the row of tiles begins at x = 64, y = 0.
    EXPECT_TRUE(NearlyEqual(PixelAt(*host, 64, 10), TileColor(0, 10)));
    EXPECT_TRUE(NearlyEqual(PixelAt(*host, 70, 10), TileColor(6, 10)));
    EXPECT_TRUE(NearlyEqual(PixelAt(*host, 100, 0), TileColor(4, 0)));
    EXPECT_EQ(PixelAt(*host, 63, 10), kMarker);
    EXPECT_EQ(PixelAt(*host, 130, 10), kMarker);
    EXPECT_EQ(PixelAt(*host, 70, 70), kMarker);
}

TEST_F(BackgroundViewTest, ThinImagesCoverEveryPixelWithTilesNoSmallerThanTheDefault)
{
    // One pixel wide, one pixel high, and small in both directions. Each image repeats
    // on its own grid, every (size - 1) pixels (every pixel for a single column or row);
    // the tile holds as many periods as make it at least the default tile's size.
    struct Case
    {
        int32 width;
        int32 height;
    } cases[] = {{1, 40}, {40, 1}, {1, 1}, {5, 3}};
    for (const Case& c : cases) {
        std::unique_ptr<BBitmap> host = MakeHost(BRect(0, 0, 199, 99));
        ProbeBackground* view = new ProbeBackground(BRect(0, 0, 199, 99));
        std::unique_ptr<BBitmap> image(MakePatternBitmap(c.width, c.height));
        ASSERT_TRUE(host->Lock());
        host->AddChild(view);
        view->SetBitmap(image.get());
        BRect tile = view->Tile()->Bounds();
        view->Draw(view->Bounds());
        host->Unlock();

        EXPECT_GE(tile.IntegerWidth() + 1, 33) << c.width << "x" << c.height;
        EXPECT_GE(tile.IntegerHeight() + 1, 33) << c.width << "x" << c.height;
        int32 periodX = std::max(c.width - 1, 1);
        int32 periodY = std::max(c.height - 1, 1);
        for (BPoint p : {BPoint(0, 0), BPoint(1, 1), BPoint(37, 50), BPoint(199, 0), BPoint(0, 99),
                         BPoint(199, 99), BPoint(198, 98)}) {
            int32 x = int32(p.x), y = int32(p.y);
            rgb_color expected = TileColor(x % periodX, y % periodY);
            rgb_color shown = PixelAt(*host, x, y);
            EXPECT_TRUE(NearlyEqual(shown, expected))
                << c.width << "x" << c.height << " at " << x << "," << y << ": " << shown << " vs "
                << expected;
        }
    }
}

TEST_F(BackgroundViewTest, DrawBackgroundPaintsWhatLiesUnderAChild)
{
    std::unique_ptr<BBitmap> host = MakeHost(BRect(0, 0, 399, 299));
    ProbeBackground* view = new ProbeBackground(BRect(0, 0, 399, 299));
    std::unique_ptr<BBitmap> pattern(MakePatternBitmap(33, 33));
    std::unique_ptr<BBitmap> target = MakeHost(BRect(0, 0, 28, 170));
    BView* targetView = new BView(target->Bounds(), "", 0, 0);
    ASSERT_TRUE(host->Lock());
    ASSERT_TRUE(target->Lock());
    host->AddChild(view);
    target->AddChild(targetView);
    view->SetBitmap(pattern.get());
    view->DrawBackground(targetView, view->ConvertToScreen(BRect(100, 50, 128, 220)));
    target->Unlock();
    host->Unlock();

    // The tile that starts at (96, 32) lands at (-4, -18) in the target.
    EXPECT_TRUE(NearlyEqual(PixelAt(*target, 0, 0), TileColor(4, 18)));
    // The last column and row drawn are the tile's own last ones: no tile follows there.
    EXPECT_TRUE(NearlyEqual(PixelAt(*target, 28, 170), TileColor(32, 28)));
    for (BPoint p : {BPoint(27, 13), BPoint(27, 169), BPoint(12, 100), BPoint(3, 77)}) {
        int32 x = int32(p.x), y = int32(p.y);
        EXPECT_TRUE(NearlyEqual(PixelAt(*target, x, y), TileColor((x + 100) % 32, (y + 50) % 32)))
            << x << "," << y;
    }
    // The view's own pixels are left alone.
    EXPECT_EQ(PixelAt(*host, 110, 60), kMarker);
}

TEST_F(BackgroundViewTest, ClearRestoresThePanelTileAndNotifies)
{
    DropImage(64, 48);
    int32 before = fNotices->Count();
    BMessenger(fView).SendMessage('clar');
    fNotices->AwaitCount(before + 1);
    EXPECT_EQ(TileBounds(), BRect(0, 0, 32, 32));
    std::unique_ptr<BBitmap> frame(fWindow->Pixels());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(NearlyEqual(PixelAt(*frame, 70, 50), kPanel, 0));
}

TEST_F(BackgroundViewTest, DroppedTextFileReportsOneErrorAndKeepsTheBackground)
{
    std::string path = fFolder / "notes.txt";
    std::ofstream(path) << "no picture here\n";
    ::testing::internal::CaptureStderr();
    fWindow->DropFile(BPoint(20, 200), path);
    fWindow->Flush();
    AwaitReaders();
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("*** ERROR: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(TileBounds(), BRect(0, 0, 32, 32));
    EXPECT_EQ(fNotices->Count(), 0);
}

// Files made to break a decoder: a PNM whose size SDL2_image reads as 30000 x 30000, a TIFF
// whose width times height overflows, and stand-ins for a decoder that crashes, loops or
// allocates without end (see MisbehavingDecoder.cpp).
TEST_F(BackgroundViewTest, HostileImagesReportOneErrorEachAndKeepTheBackground)
{
    auto le16 = [](uint32 v) { return std::string{(char)v, (char)(v >> 8)}; };
    auto le32 = [&](uint32 v) { return le16(v) + le16(v >> 16); };
    const std::pair<const char*, std::string> files[] = {
        {"bomb.pnm", "P6 #\r30000 30000\n 1 1 255\n" + std::string(9, '\x7f')},
        {"overflow.tif", std::string("II*\0", 4) + le32(8) + le16(2) + le16(256) + le16(4) +
                             le32(1) + le32(0xFFFFFFFF) + le16(257) + le16(4) + le32(1) +
                             le32(0xFFFFFFFF) + le32(0) + std::string(64, '\0')},
        {"crash.png", "misbehave crash\n"},
        {"loop.png", "misbehave loop\n"},
        {"allocate.png", "misbehave allocate\n"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        std::string path = fFolder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        ::testing::internal::CaptureStderr();
        fWindow->DropFile(BPoint(20, 200), path);
        fWindow->Flush();
        AwaitReaders();
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.rfind("*** ERROR: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(TileBounds(), BRect(0, 0, 32, 32));
        EXPECT_EQ(fNotices->Count(), 0);
    }
    // The window took them all in its stride: a good image still comes through.
    DropImage(64, 48);
    EXPECT_EQ(TileBounds(), BRect(0, 0, 63, 47));
    // And it was decoded in the decoder's process, which had nothing of this one's open:
    // only the stand-in decoder makes a picture of this file, and only when started clean.
    std::string path = fFolder / "inspect.png";
    std::ofstream(path, std::ios::binary) << "misbehave inspect\n";
    int32 before = fNotices->Count();
    ::testing::internal::CaptureStderr();
    fWindow->DropFile(BPoint(20, 200), path);
    AwaitReaders();
    std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(errors, "");
    fNotices->AwaitCount(before + 1);
}

TEST_F(BackgroundViewTest, DraggingOnTheBackgroundNeverStartsADrag)
{
    fWindow->MouseDown(BPoint(50, 150));
    fWindow->MouseMoved(BPoint(80, 150));
    fWindow->MouseMoved(BPoint(350, 50));
    fWindow->MouseUp(BPoint(350, 50));
    fWindow->Flush();
    fWindow->Window()->Lock();
    EXPECT_FALSE(fView->DragStarted());
    EXPECT_FALSE(fView->Highlighted());
    EXPECT_EQ(fRecorder->fDrops, 0);
    fWindow->Window()->Unlock();
}

TEST_F(BackgroundViewTest, TakesTheImageOfAnotherBackgroundView)
{
    ProbeBackground* other = new ProbeBackground(BRect(0, 0, 99, 99));
    fWindow->Window()->Lock();
    fView->AddChild(other);
    fWindow->Window()->Unlock();
    // Not smaller than the default tile, so that the tile keeps the image's size.
    std::unique_ptr<BBitmap> pattern(MakePatternBitmap(40, 34));
    fWindow->Window()->Lock();
    other->SetBitmap(pattern.get());
    fWindow->Window()->Unlock();
    // A press copies the tile for dragging.
    fWindow->MouseDown(BPoint(5, 5));
    fWindow->MouseUp(BPoint(5, 5));
    fWindow->Flush();

    int32 before = fNotices->Count();
    BMessage message(B_SIMPLE_DATA);
    message.AddPointer("marrowfern:source", other);
    BMessenger(fView).SendMessage(&message);
    fNotices->AwaitCount(before + 1);
    EXPECT_EQ(TileBounds(), BRect(0, 0, 39, 33));
}

TEST_F(BackgroundViewTest, TrashTurnsTheBackgroundWhiteAndNotifies)
{
    BMessenger(fView).SendMessage(B_TRASH_TARGET);
    fNotices->AwaitCount(1);
    fWindow->Window()->Lock();
    EXPECT_EQ(PixelAt(*fView->Tile(), 16, 16), (rgb_color{255, 255, 255, 255}));
    fWindow->Window()->Unlock();
    std::unique_ptr<BBitmap> frame(fWindow->Pixels());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(NearlyEqual(PixelAt(*frame, 150, 250), (rgb_color{255, 255, 255, 255}), 0));
}
