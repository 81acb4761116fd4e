#include <algorithm>

#include <Bitmap.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <View.h>

#include "../interface/InterfaceTestSupport.h"

#include <Painter.h>

// Runs with VELVANE_SCALE=2: the window keeps its coordinates while its surface, every frame
// and every event are in pixels of half the size.

namespace {

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};

class PressView : public BView
{
public:
    explicit PressView(BRect frame) : BView(frame, "press", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void Draw(BRect) override
    {
        SetHighColor(kWhite);
        FillRect(Bounds());
        SetHighColor(kRed);
        FillRect(BRect(10, 10, 19, 19));
    }
    void MouseDown(BPoint where) override { fPressedAt = where; }
    BPoint fPressedAt{-1, -1};
};

// A line and a text, in units.
class SharpView : public BView
{
public:
    explicit SharpView(BRect frame) : BView(frame, "sharp", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void Draw(BRect) override { Paint(this); }
    // The same drawing for a view or a painter.
    template <typename Canvas> static void Paint(Canvas* canvas)
    {
        canvas->SetHighColor(kWhite);
        canvas->FillRect(BRect(0, 0, 79, 39));
        canvas->SetHighColor(rgb_color{0, 0, 0, 255});
        canvas->StrokeLine(BPoint(2, 30), BPoint(70, 30));
        canvas->DrawString("Mix", BPoint(4, 20));
    }
};

// SharpView's drawing through the painter on a scale-1 bitmap.
struct PainterCanvas
{
    BPrivate::Painter& painter;
    void SetHighColor(rgb_color c) { painter.State().highColor = c; }
    void FillRect(BRect r) { painter.FillRect(r); }
    void StrokeLine(BPoint a, BPoint b) { painter.StrokeLine(a, b); }
    void DrawString(const char* s, BPoint where) { painter.DrawString(s, where); }
};

class ScaleTest : public test::WindowTest
{
protected:
    int32 Surface() const { return BPrivate::HeadlessDisplay::SurfaceOf(fWindow); }
    uint32 At(int32 x, int32 y) const { return fDisplay->PixelAt(Surface(), x, y) & 0xffffff; }
};

} // namespace

TEST_F(ScaleTest, TheSurfaceIsTwiceTheWindowsPositionAndSize)
{
    ASSERT_EQ(BPrivate::Display::Default()->Scale(), 2);
    Show();
    BPrivate::HeadlessDisplay::SurfaceInfo info = fDisplay->Info(Surface());
    ASSERT_TRUE(fWindow->Lock());
    BRect frame = fWindow->Frame();
    fWindow->Unlock();
    EXPECT_EQ(frame, BRect(100, 100, 299, 299));
    EXPECT_EQ(info.x, 200);
    EXPECT_EQ(info.y, 200);
    EXPECT_EQ(info.width, 400);
    EXPECT_EQ(info.height, 400);

    ASSERT_TRUE(fWindow->Lock());
    fWindow->MoveTo(BPoint(30, 40));
    fWindow->ResizeTo(99, 49);
    fWindow->Unlock();
    Flush();
    info = fDisplay->Info(Surface());
    EXPECT_EQ(info.x, 60);
    EXPECT_EQ(info.y, 80);
    EXPECT_EQ(info.width, 200);
    EXPECT_EQ(info.height, 100);
}

// A kit pixel is a 2 x 2 block of the surface: a 10 x 10 square at (10, 10) covers the
// surface's pixels 20 to 39 and no other.
TEST_F(ScaleTest, EachPixelIsATwoByTwoBlock)
{
    PressView* view = new PressView(BRect(0, 0, 49, 49));
    fWindow->AddChild(view);
    Show();
    ASSERT_TRUE(fDisplay->WaitForFrame(fWindow));
    Flush();
    for (int32 y : {19, 20, 21, 38, 39, 40}) {
        for (int32 x : {19, 20, 21, 38, 39, 40}) {
            bool inside = x >= 20 && x <= 39 && y >= 20 && y <= 39;
            EXPECT_EQ(At(x, y), inside ? 0xff0000u : 0xffffffu) << x << ", " << y;
        }
    }
    int32 width = 0;
    int32 height = 0;
    std::vector<uint32> pixels = fDisplay->Pixels(Surface(), &width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 400);
}

// What a window presents after a change is the changed area in the surface's pixels: twice
// its coordinates and size, no more, no less.
TEST_F(ScaleTest, OnlyTheChangedAreaIsPresentedInTheSurfacesPixels)
{
    constexpr uint32 kStale = 0xFF00FF;
    BView* changed = new BView(BRect(100, 10, 149, 59), "changed", B_FOLLOW_NONE, B_WILL_DRAW);
    changed->SetViewColor(0, 255, 0);
    fWindow->AddChild(changed);
    Show();
    int32 width = 0;
    int32 height = 0;
    std::vector<uint32> stale = fDisplay->Pixels(Surface(), &width, &height);
    ASSERT_EQ(width, 400);
    std::fill(stale.begin(), stale.end(), kStale);
    fDisplay->Present(Surface(), stale.data(), width, height, width * 4);

    ASSERT_TRUE(fWindow->Lock());
    changed->SetViewColor(0, 0, 255);
    changed->Invalidate();
    fWindow->Unlock();
    Flush();
    std::vector<uint32> shown = fDisplay->Pixels(Surface(), &width, &height);
    ASSERT_EQ(shown.size(), size_t(width) * height);
    int32 wrong = 0;
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++) {
            bool inside = x >= 200 && x <= 299 && y >= 20 && y <= 119;
            uint32 pixel = shown[size_t(y) * width + x] & 0xffffff;
            if (pixel != (inside ? 0x0000ffu : kStale) && wrong++ < 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << pixel;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Either surface pixel of a block is the same kit pixel to a view.
TEST_F(ScaleTest, InputComesBackInTheWindowsCoordinates)
{
    PressView* view = new PressView(BRect(0, 0, 49, 49));
    fWindow->AddChild(view);
    Show();
    for (float surfaceX : {41.0f, 40.0f}) {
        BPrivate::DisplayEvent down;
        down.type = BPrivate::DisplayEvent::kMouseDown;
        down.x = surfaceX;
        down.y = 61;
        down.buttons = B_PRIMARY_MOUSE_BUTTON;
        down.clicks = 1;
        ASSERT_TRUE(fDisplay->Inject(Surface(), down));
        BPrivate::DisplayEvent up = down;
        up.type = BPrivate::DisplayEvent::kMouseUp;
        up.buttons = 0;
        ASSERT_TRUE(fDisplay->Inject(Surface(), up));
        Flush();
        ASSERT_TRUE(fWindow->Lock());
        EXPECT_EQ(view->fPressedAt, BPoint(20, 30));
        fWindow->Unlock();
    }
    // The window-level helpers take the window's coordinates.
    Click(BPoint(7, 9));
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(view->fPressedAt, BPoint(7, 9));
    fWindow->Unlock();
}

// A menu's popup opens at twice its place and size, and a click on its second item in the
// popup's pixels chooses that item.
TEST_F(ScaleTest, MenusOpenScaledAndTakeScaledClicks)
{
    BMenuBar* bar = new BMenuBar(BRect(0, 0, 0, 0), "bar");
    BMenu* menu = new BMenu("Menu");
    menu->AddItem(new BMenuItem("First", new BMessage('frst')));
    menu->AddItem(new BMenuItem("Second", new BMessage('scnd')));
    bar->AddItem(menu);
    fWindow->AddChild(bar);
    bar->ResizeToPreferred();
    Show();
    ASSERT_TRUE(fWindow->Lock());
    BRect title = bar->ItemAt(0)->Frame();
    fWindow->Unlock();
    Click(BPoint((title.left + title.right) / 2, (title.top + title.bottom) / 2));
    std::vector<int32> popups = fDisplay->Popups(fWindow);
    ASSERT_EQ(popups.size(), 1u);
    BPrivate::HeadlessDisplay::SurfaceInfo popup = fDisplay->Info(popups[0]);
    EXPECT_EQ(popup.x % 2, 0);
    EXPECT_EQ(popup.width % 2, 0);
    EXPECT_EQ(popup.height % 2, 0);
    ASSERT_GT(popup.height, 8);
    BPrivate::DisplayEvent event;
    event.x = popup.width / 2;
    event.y = popup.height * 3 / 4;
    for (auto type : {BPrivate::DisplayEvent::kMouseMoved, BPrivate::DisplayEvent::kMouseDown,
                      BPrivate::DisplayEvent::kMouseUp}) {
        event.type = type;
        event.buttons =
            type == BPrivate::DisplayEvent::kMouseDown ? uint32(B_PRIMARY_MOUSE_BUTTON) : 0u;
        event.clicks = 1;
        ASSERT_TRUE(fDisplay->Inject(popups[0], event));
        Flush();
    }
    EXPECT_EQ(fRecorder.Messages('scnd').size(), 1u);
    EXPECT_TRUE(fRecorder.Messages('frst').empty());
}

// The window is drawn at the surface's resolution: a one-unit line is two surface rows, and
// text is set at twice the size, not the scale-1 text with each pixel doubled.
TEST_F(ScaleTest, WindowsAreDrawnAtTheSurfacesResolution)
{
    SharpView* view = new SharpView(BRect(0, 0, 79, 39));
    fWindow->AddChild(view);
    Show();
    ASSERT_TRUE(fDisplay->WaitForFrame(fWindow));
    Flush();
    for (int32 y = 58; y <= 63; y++)
        EXPECT_EQ(At(40, y), y == 60 || y == 61 ? 0u : 0xffffffu) << y;

    BBitmap single(BRect(0, 0, 79, 39), B_RGB32);
    BPrivate::Painter painter(&single);
    painter.State().font = *be_plain_font;
    PainterCanvas canvas{painter};
    SharpView::Paint(&canvas);
    int32 differences = 0, ink = 0;
    for (int32 y = 0; y < 80; y++) {
        for (int32 x = 0; x < 160; x++) {
            const uint8* p =
                (const uint8*)single.Bits() + (y / 2) * single.BytesPerRow() + x / 2 * 4;
            uint32 doubled = uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0];
            differences += At(x, y) != doubled;
            ink += At(x, y) != 0xffffffu;
        }
    }
    EXPECT_GT(ink, 100);
    EXPECT_GT(differences, 40);
}

// A bitmap made to scale with the screen holds two pixels per unit here; what a view draws
// into it reaches the window pixel for pixel.
TEST_F(ScaleTest, OffscreenBitmapsCanScaleWithTheScreen)
{
    BBitmap* offscreen = new BBitmap(BRect(0, 0, 79, 39),
                                     B_BITMAP_ACCEPTS_VIEWS | B_BITMAP_SCALES_WITH_SCREEN, B_RGB32);
    ASSERT_EQ(offscreen->PixelWidth(), 160);
    ASSERT_EQ(offscreen->Bounds(), BRect(0, 0, 79, 39));
    BView* drawer = new BView(offscreen->Bounds(), "drawer", B_FOLLOW_NONE, 0);
    ASSERT_TRUE(offscreen->Lock());
    offscreen->AddChild(drawer);
    drawer->SetHighColor(kWhite);
    drawer->FillRect(drawer->Bounds());
    drawer->SetHighColor(kRed);
    drawer->FillEllipse(BRect(10, 10, 40, 30));
    drawer->Sync();
    offscreen->Unlock();

    class Shower : public BView
    {
    public:
        Shower(const BBitmap* b)
            : BView(BRect(0, 0, 79, 39), "shower", B_FOLLOW_NONE, B_WILL_DRAW), fBitmap(b)
        {
        }
        void Draw(BRect) override { DrawBitmap(fBitmap, BPoint(0, 0)); }
        const BBitmap* fBitmap;
    };
    fWindow->AddChild(new Shower(offscreen));
    Show();
    ASSERT_TRUE(fDisplay->WaitForFrame(fWindow));
    Flush();
    int32 differences = 0;
    for (int32 y = 0; y < 80; y++) {
        for (int32 x = 0; x < 160; x++) {
            const uint8* p = (const uint8*)offscreen->Bits() + y * offscreen->BytesPerRow() + x * 4;
            differences += At(x, y) != (uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0]);
        }
    }
    EXPECT_EQ(differences, 0);
    // The ellipse's edge is finer than a unit: some block is neither all red nor all white.
    int32 split = 0;
    for (int32 y = 20; y < 62; y += 2)
        split += At(20, y) != At(20, y + 1) || At(21, y) != At(20, y);
    EXPECT_GT(split, 0);
    delete offscreen;
}
