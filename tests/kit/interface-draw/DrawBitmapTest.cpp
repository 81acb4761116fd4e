#include "PixelTestUtils.h"

using BPrivate::Painter;

namespace {

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kPanel = {216, 216, 216, 255};

} // namespace

TEST(DrawBitmapTest, AtAPointCopiesPixels)
{
    BBitmap source(BRect(0, 0, 1, 1), B_RGBA32);
    SetPixel(source, 0, 0, kRed);
    SetPixel(source, 1, 1, kBlue);
    BBitmap target(BRect(0, 0, 9, 9), B_RGBA32);
    FillBitmap(target, kPanel);
    Painter painter(&target);
    painter.DrawBitmap(&source, BPoint(3, 4.3f));
    EXPECT_EQ(PixelAt(target, 3, 4), kRed);
    EXPECT_EQ(PixelAt(target, 4, 5), kBlue);
    EXPECT_EQ(CountPixels(target, kPanel), 96);
}

TEST(DrawBitmapTest, TwoPixelsStretchedSmoothly)
{
    BBitmap source(BRect(0, 0, 1, 0), B_RGBA32);
    SetPixel(source, 0, 0, kRed);
    SetPixel(source, 1, 0, kBlue);
    BBitmap target(BRect(0, 0, 199, 199), B_RGBA32);
    Painter painter(&target);
    painter.DrawBitmap(&source, target.Bounds());
    EXPECT_EQ(PixelAt(target, 0, 0), kRed);
    EXPECT_EQ(PixelAt(target, 0, 199), kRed);
    EXPECT_EQ(PixelAt(target, 199, 0), kBlue);
    EXPECT_EQ(PixelAt(target, 199, 199), kBlue);
    rgb_color middle = PixelAt(target, 100, 100);
    EXPECT_NEAR(middle.red, 127, 3);
    EXPECT_NEAR(middle.blue, 127, 3);
    for (int32 x = 1; x < 200; x++) {
        EXPECT_LE(PixelAt(target, x, 50).red, PixelAt(target, x - 1, 50).red) << x;
        EXPECT_EQ(PixelAt(target, x, 50).red + PixelAt(target, x, 50).blue, 255) << x;
    }
}

TEST(DrawBitmapTest, ImageFillsTheWholeDestination)
{
    // A 100 by 50 image dropped on a 200 by 200 view shows stretched to 200 by 200.
    BBitmap source(BRect(0, 0, 99, 49), B_RGB32);
    for (int32 y = 0; y < 50; y++) {
        for (int32 x = 0; x < 100; x++)
            SetPixel(source, x, y, make_color(x * 2, y * 5, 77, 255));
    }
    BBitmap target(BRect(0, 0, 199, 199), B_RGBA32);
    Painter painter(&target);
    painter.DrawBitmap(&source, target.Bounds());
    EXPECT_EQ(CountPixels(target, make_color(0, 0, 0, 0)), 0);
    EXPECT_EQ(PixelAt(target, 0, 0), make_color(0, 0, 77, 255));
    EXPECT_EQ(PixelAt(target, 199, 199), make_color(198, 245, 77, 255));
    EXPECT_EQ(PixelAt(target, 199, 0), make_color(198, 0, 77, 255));
}

TEST(DrawBitmapTest, ShrinkingAveragesTheFootprint)
{
    BBitmap source(BRect(0, 0, 3, 0), B_RGBA32);
    SetPixel(source, 0, 0, make_color(0, 0, 0));
    SetPixel(source, 1, 0, make_color(100, 0, 0));
    SetPixel(source, 2, 0, make_color(200, 0, 0));
    SetPixel(source, 3, 0, make_color(255, 0, 0));
    BBitmap target(BRect(0, 0, 1, 0), B_RGBA32);
    Painter painter(&target);
    painter.DrawBitmap(&source, target.Bounds());
    EXPECT_EQ(PixelAt(target, 0, 0), make_color(50, 0, 0));
    EXPECT_EQ(PixelAt(target, 1, 0), make_color(228, 0, 0));
}

TEST(DrawBitmapTest, SourceRectSelectsPart)
{
    BBitmap source(BRect(0, 0, 3, 0), B_RGBA32);
    SetPixel(source, 2, 0, kRed);
    SetPixel(source, 3, 0, kBlue);
    BBitmap target(BRect(0, 0, 1, 0), B_RGBA32);
    Painter painter(&target);
    painter.DrawBitmap(&source, BRect(2, 0, 3, 0), BRect(0, 0, 1, 0));
    EXPECT_EQ(PixelAt(target, 0, 0), kRed);
    EXPECT_EQ(PixelAt(target, 1, 0), kBlue);
}

TEST(DrawBitmapTest, Cmap8IconOverKeepsTheTransparentIndexOut)
{
    BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
    uint8 bytes[256];
    for (int i = 0; i < 256; i++)
        bytes[i] = i % 16 < 8 ? 0x00 : (i / 16 < 8 ? 0x3F : B_TRANSPARENT_MAGIC_CMAP8);
    icon.SetBits(bytes, 256, 0, B_CMAP8);
    BBitmap target(BRect(0, 0, 19, 19), B_RGBA32);
    FillBitmap(target, kPanel);
    Painter painter(&target);
    painter.State().mode = B_OP_OVER;
    painter.DrawBitmap(&icon, BPoint(2, 2));
    EXPECT_EQ(PixelAt(target, 2, 2), make_color(0, 0, 0));
    EXPECT_EQ(PixelAt(target, 12, 2), make_color(255, 255, 255));
    EXPECT_EQ(PixelAt(target, 12, 12), kPanel);
    EXPECT_EQ(CountPixels(target, kPanel), 400 - 256 + 64);

    painter.State().mode = B_OP_COPY;
    painter.DrawBitmap(&icon, BPoint(2, 2));
    EXPECT_EQ(PixelAt(target, 12, 12), B_TRANSPARENT_COLOR);
}

TEST(DrawBitmapTest, ClippedToTheClipping)
{
    BBitmap source(BRect(0, 0, 9, 9), B_RGBA32);
    FillBitmap(source, kRed);
    BBitmap target(BRect(0, 0, 9, 9), B_RGBA32);
    FillBitmap(target, kPanel);
    Painter painter(&target);
    painter.SetClipping(BRect(2, 3, 4, 5));
    painter.DrawBitmap(&source, B_ORIGIN);
    EXPECT_EQ(CountPixels(target, kRed), 9);
    painter.DrawBitmap(&source, BRect(0, 0, 19, 19));
    EXPECT_EQ(CountPixels(target, kRed), 9);
    EXPECT_EQ(PixelAt(target, 2, 3), kRed);

    // Rectangles on rows apart: each gets its rows, the rows between them none.
    FillBitmap(target, kPanel);
    const BRect rects[] = {BRect(6, 7, 8, 8), BRect(1, 1, 2, 2)};
    painter.SetClipping(rects, 2);
    painter.DrawBitmap(&source, B_ORIGIN);
    EXPECT_EQ(CountPixels(target, kRed), 10);
    EXPECT_EQ(PixelAt(target, 1, 1), kRed);
    EXPECT_EQ(PixelAt(target, 8, 8), kRed);
    EXPECT_EQ(PixelAt(target, 1, 7), kPanel);
}

// Opaque, clear and half-clear pixels of an image over a destination of its own alpha, which
// each keeps.
TEST(DrawBitmapTest, PixelAlphaOverlayOfOpaqueClearAndTranslucentPixels)
{
    BBitmap source(BRect(0, 0, 2, 0), B_RGBA32);
    SetPixel(source, 0, 0, make_color(10, 20, 30, 255));
    SetPixel(source, 1, 0, make_color(10, 20, 30, 0));
    SetPixel(source, 2, 0, make_color(0, 0, 0, 128));
    BBitmap target(BRect(0, 0, 2, 0), B_RGBA32);
    FillBitmap(target, make_color(200, 100, 50, 100));
    Painter painter(&target);
    painter.State().mode = B_OP_ALPHA;
    painter.State().sourceAlpha = B_PIXEL_ALPHA;
    painter.State().alphaFunction = B_ALPHA_OVERLAY;
    painter.DrawBitmap(&source, B_ORIGIN);
    EXPECT_EQ(PixelAt(target, 0, 0), make_color(10, 20, 30, 100));
    EXPECT_EQ(PixelAt(target, 1, 0), make_color(200, 100, 50, 100));
    // (0 * 128 + d * 127) / 255, rounded down.
    EXPECT_EQ(PixelAt(target, 2, 0), make_color(99, 49, 24, 100));
}

TEST(DrawBitmapTest, TilesDrawnEveryPeriodOverlapByOne)
{
    // A 33 by 33 tile repeated every 32 pixels, as the background view lays it.
    BBitmap tile(BRect(0, 0, 32, 32), B_RGBA32);
    FillBitmap(tile, kPanel);
    SetPixel(tile, 32, 0, kRed);
    BBitmap target(BRect(0, 0, 99, 49), B_RGBA32);
    Painter painter(&target);
    for (int32 y = 0; y < 50; y += 32) {
        for (int32 x = 0; x < 100; x += 32)
            painter.DrawBitmap(&tile, BPoint(x, y));
    }
    EXPECT_EQ(CountPixels(target, make_color(0, 0, 0, 0)), 0);
    EXPECT_EQ(PixelAt(target, 32, 0), kPanel) << "the next tile covers the last column";
    EXPECT_EQ(PixelAt(target, 99, 49), kPanel);
}

TEST(DrawBitmapTest, DarkeningByAQuarter)
{
    BBitmap tile(BRect(0, 0, 3, 3), B_RGB32);
    FillBitmap(tile, make_color(255, 255, 255));
    Painter painter(&tile);
    painter.State().mode = B_OP_ALPHA;
    painter.State().sourceAlpha = B_CONSTANT_ALPHA;
    painter.State().alphaFunction = B_ALPHA_OVERLAY;
    painter.State().highColor = make_color(0, 0, 0, 64);
    painter.FillRect(tile.Bounds());
    EXPECT_EQ(CountPixels(tile, make_color(191, 191, 191, 255)), 16);
}

TEST(DrawBitmapTest, Cmap8TargetGetsTheNearestIndex)
{
    BBitmap icon(BRect(0, 0, 3, 0), B_CMAP8);
    Painter painter(&icon);
    painter.State().highColor = make_color(255, 255, 255);
    painter.FillRect(BRect(0, 0, 1, 0));
    painter.State().highColor = make_color(0, 0, 0);
    painter.FillRect(BRect(2, 0, 2, 0));
    painter.State().highColor = B_TRANSPARENT_COLOR;
    painter.FillRect(BRect(3, 0, 3, 0));
    const uint8* bits = static_cast<const uint8*>(icon.Bits());
    EXPECT_EQ(bits[0], 0x3F);
    EXPECT_EQ(bits[1], 0x3F);
    EXPECT_EQ(bits[2], 0x00);
    EXPECT_EQ(bits[3], B_TRANSPARENT_MAGIC_CMAP8);
}
