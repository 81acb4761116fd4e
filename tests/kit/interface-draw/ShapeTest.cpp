/*
 * Checks which pixels of a 10 x 10 bitmap the painter touches for rectangles, lines, ellipses,
 * triangles and a stretched bitmap. Each test gets a fresh fixture with a white bitmap and black
 * as high color, sets pen, origin, mode or clipping, draws, and reads the bitmap back by single
 * pixels, by counting one exact color or as a text picture. Coordinates name pixels and both ends
 * are included, so a side from 2 to 4 is three pixels long. Painter state stays in force for later
 * draws in the same test, so their order matters to the counts.
 */
#include "PixelTestUtils.h"

using BPrivate::Painter;

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

class ShapeTest : public testing::Test
{
protected:
    ShapeTest() : fBitmap(BRect(0, 0, 9, 9), B_RGBA32), fPainter(&fBitmap)
    {
        FillBitmap(fBitmap, kWhite);
        fPainter.State().highColor = kBlack;
    }

    // The black pixels as rows of '#' and '.'.
    std::string Picture() const
    {
        // Anything not exactly white becomes '#', so a blended pixel shows up as well. Each row is
        // 11 characters long with its newline.
        std::string s;
        for (int32 y = 0; y < fBitmap.PixelHeight(); y++) {
            for (int32 x = 0; x < fBitmap.PixelWidth(); x++)
                s += PixelAt(fBitmap, x, y) == kWhite ? '.' : '#';
            s += '\n';
        }
        return s;
    }

    // Declared before fPainter, so the bitmap exists when the painter gets its address and
    // outlives it.
    BBitmap fBitmap;
    Painter fPainter;
};

} // namespace

TEST_F(ShapeTest, FillRectIncludesRightAndBottom)
{
    fPainter.FillRect(BRect(2, 3, 4, 5));
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 9);
    EXPECT_EQ(PixelAt(fBitmap, 4, 5), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 5, 5), kWhite);
}

TEST_F(ShapeTest, OriginMovesEverything)
{
    fPainter.State().origin = BPoint(3, 1);
    fPainter.FillRect(BRect(0, 0, 0, 0));
    EXPECT_EQ(PixelAt(fBitmap, 3, 1), kBlack);
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 1);
}

TEST_F(ShapeTest, StrokeRectWithPenTwoIsTwoPixelsOnEverySide)
{
    // The drop highlight: Bounds() inset by one at the right and bottom, pen size 2.
    fPainter.State().penSize = 2;
    // The pen covers a coordinate and the one after it: 0 gives pixels 0 and 1, 8 gives 8 and 9,
    // which leaves a 6 x 6 hole.
    fPainter.StrokeRect(BRect(0, 0, 8, 8));
    EXPECT_EQ(Picture(), "##########\n"
                         "##########\n"
                         "##......##\n"
                         "##......##\n"
                         "##......##\n"
                         "##......##\n"
                         "##......##\n"
                         "##......##\n"
                         "##########\n"
                         "##########\n");
}

TEST_F(ShapeTest, StrokeRectDrawsEachPixelOnce)
{
    // Black at alpha 64 over 216 leaves about 216 * 191 / 255, here 161. A corner blended twice
    // would drop to about 120 and be missing from both counts. The outline of an 8 x 8 square has
    // 64 - 36 = 28 pixels, which leaves 72 of the 100 untouched.
    FillBitmap(fBitmap, make_color(216, 216, 216));
    fPainter.State().mode = B_OP_ALPHA;
    fPainter.State().sourceAlpha = B_CONSTANT_ALPHA;
    fPainter.State().highColor = make_color(0, 0, 0, 64);
    fPainter.StrokeRect(BRect(1, 1, 8, 8));
    EXPECT_EQ(CountPixels(fBitmap, make_color(161, 161, 161)), 28);
    EXPECT_EQ(CountPixels(fBitmap, make_color(216, 216, 216)), 72);
}

TEST_F(ShapeTest, AxisParallelLinesAreExact)
{
    fPainter.StrokeLine(BPoint(1, 2), BPoint(7, 2));
    fPainter.StrokeLine(BPoint(0, 9), BPoint(0, 5));
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 7 + 5);
    EXPECT_EQ(PixelAt(fBitmap, 7, 2), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 0, 5), kBlack);
    fPainter.State().penSize = 3;
    // Four columns by rows 5 to 7 add 12 pixels: the pen is centred on the line and does not
    // lengthen its ends. Nothing overlaps the earlier lines in row 2 and column 0, so the counts
    // add up.
    fPainter.StrokeLine(BPoint(5, 6), BPoint(8, 6));
    EXPECT_EQ(PixelAt(fBitmap, 5, 5), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 8, 7), kBlack);
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 12 + 12);
}

TEST_F(ShapeTest, DiagonalLine)
{
    fPainter.StrokeLine(BPoint(0, 0), BPoint(9, 9));
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 10);
    for (int32 i = 0; i < 10; i++)
        EXPECT_EQ(PixelAt(fBitmap, i, i), kBlack);
    // The first line must be wiped, or its pixels would be counted with those of the flatter one.
    FillBitmap(fBitmap, kWhite);
    fPainter.StrokeLine(BPoint(0, 0), BPoint(9, 3));
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 10) << "one pixel per column";
}

TEST_F(ShapeTest, ThickDiagonalLineIsCentred)
{
    fPainter.State().penSize = 3;
    fPainter.StrokeLine(BPoint(2, 2), BPoint(7, 7));
    EXPECT_EQ(PixelAt(fBitmap, 4, 4), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 5, 4), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 4, 5), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 9, 0), kWhite);
}

TEST_F(ShapeTest, EllipseStaysInsideItsRectAndIsSymmetric)
{
    fPainter.FillEllipse(BRect(1, 1, 8, 8));
    std::string picture = Picture();
    EXPECT_EQ(picture.substr(0, 11), "..........\n");
    EXPECT_EQ(PixelAt(fBitmap, 1, 4), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 8, 4), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 1, 1), kWhite);
    // The rectangle spans 1 to 8 and is centred on 4.5 like the bitmap, so column x mirrors to 9 -
    // x.
    for (int32 y = 0; y < 10; y++) {
        for (int32 x = 0; x < 10; x++)
            EXPECT_EQ(PixelAt(fBitmap, x, y), PixelAt(fBitmap, 9 - x, y));
    }
}

TEST_F(ShapeTest, StrokeEllipseLeavesTheInsideAlone)
{
    fPainter.StrokeEllipse(BRect(0, 0, 9, 9));
    EXPECT_EQ(PixelAt(fBitmap, 0, 4), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 4, 0), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 4, 4), kWhite);
    EXPECT_GT(CountPixels(fBitmap, kBlack), 20);
}

TEST_F(ShapeTest, TriangleIncludesItsCorners)
{
    fPainter.FillTriangle(BPoint(2, 1), BPoint(2, 7), BPoint(5, 4));
    EXPECT_EQ(PixelAt(fBitmap, 2, 1), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 2, 7), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 5, 4), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 5, 3), kWhite);
    // Column 2 holds rows 1 to 7, and each column to the right loses a pixel at both ends until
    // only (5, 4) is left.
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 7 + 5 + 3 + 1);
}

TEST_F(ShapeTest, NothingIsDrawnOutsideTheClipping)
{
    const BRect clip[] = {BRect(0, 0, 1, 1), BRect(8, 8, 20, 20)};
    fPainter.SetClipping(clip, 2);
    fPainter.FillRect(BRect(-5, -5, 50, 50));
    // Each clip rectangle leaves 2 x 2 pixels; of the second, only columns and rows 8 and 9 lie in
    // the bitmap.
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 4 + 4);
    EXPECT_EQ(PixelAt(fBitmap, 9, 9), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 2, 2), kWhite);
    fPainter.ClearClipping();
    fPainter.FillRect(BRect(-5, -5, 50, 50));
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 100);
}

TEST_F(ShapeTest, OverlappingClipRectsDrawOnce)
{
    FillBitmap(fBitmap, make_color(216, 216, 216));
    const BRect clip[] = {BRect(0, 0, 5, 5), BRect(3, 3, 9, 9)};
    fPainter.SetClipping(clip, 2);
    fPainter.State().mode = B_OP_ALPHA;
    fPainter.State().highColor = make_color(0, 0, 0, 64);
    fPainter.FillRect(BRect(0, 0, 9, 9));
    // The clip rectangles share the 3 x 3 pixels from 3 to 5, which must be blended once, so 76
    // pixels change.
    EXPECT_EQ(CountPixels(fBitmap, make_color(161, 161, 161)), 36 + 49 - 9);
}

TEST_F(ShapeTest, FarAwayCoordinatesStayInsideTheBitmap)
{
    fPainter.StrokeLine(BPoint(-1e6f, -1e6f), BPoint(1e6f, 1e6f));
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 10);
    EXPECT_EQ(PixelAt(fBitmap, 0, 0), kBlack);
    EXPECT_EQ(PixelAt(fBitmap, 9, 9), kBlack);
    // Up to the ellipse, these draws are checked only by returning; the ellipse then covers the
    // bitmap whatever they left.
    fPainter.StrokeLine(BPoint(-5e8f, 3), BPoint(5e8f, 4e8f));
    fPainter.State().penSize = 3;
    fPainter.StrokeLine(BPoint(-1e7f, 0), BPoint(1e7f, 2e6f));
    fPainter.FillRect(BRect(NAN, 0, 5, 5));
    fPainter.FillEllipse(BRect(-1e9f, -1e9f, 1e9f, 1e9f));
    EXPECT_EQ(CountPixels(fBitmap, kBlack), 100);

    BBitmap source(BRect(0, 0, 1, 1), B_RGBA32);
    FillBitmap(source, kWhite);
    fPainter.DrawBitmap(&source, BRect(-1e7f, -1e7f, 1e7f, 1e7f));
    EXPECT_EQ(CountPixels(fBitmap, kWhite), 100);
}
