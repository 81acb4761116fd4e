#include <Font.h>
#include <Message.h>

#include "PixelTestUtils.h"

#include <functional>
#include <memory>

using BPrivate::Painter;

// The painter on bitmaps of two device pixels per unit, as the kit's frames are at 200 %:
// what is made of whole units covers whole 2 x 2 blocks, and what is not (text, slanted
// edges) is drawn at the finer grid instead of being a doubled scale-1 drawing.

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr BRect kUnits(0, 0, 39, 29);

using Drawing = std::function<void(Painter&)>;

// drawing on a white bitmap of kUnits at the given scale, in black.
BBitmap* Draw(int32 scale, const Drawing& drawing)
{
    BBitmap* bitmap = BBitmap::_CreateScaled(kUnits, B_RGBA32, false, scale);
    FillBitmap(*bitmap, kWhite);
    Painter painter(bitmap);
    painter.State().highColor = kBlack;
    drawing(painter);
    return bitmap;
}

// Pixels of the scale-2 bitmap that differ from their unit's pixel in the scale-1 one.
int32 DifferencesFromDoubled(const BBitmap& single, const BBitmap& twice)
{
    int32 differences = 0;
    for (int32 y = 0; y < twice.PixelHeight(); y++) {
        for (int32 x = 0; x < twice.PixelWidth(); x++)
            differences += !(PixelAt(twice, x, y) == PixelAt(single, x / 2, y / 2));
    }
    return differences;
}

struct Ink
{
    int32 left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
};

Ink InkOf(const BBitmap& bitmap)
{
    Ink ink;
    for (int32 y = 0; y < bitmap.PixelHeight(); y++) {
        for (int32 x = 0; x < bitmap.PixelWidth(); x++) {
            if (PixelAt(bitmap, x, y).red >= 128)
                continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

struct BlockCase
{
    const char* name;
    Drawing drawing;
};

} // namespace

TEST(ScaledDrawingTest, ABitmapAtScaleTwoHoldsTwoByTwoPixelsPerUnit)
{
    BBitmap* bitmap = BBitmap::_CreateScaled(kUnits, B_RGB32, true, 2);
    ASSERT_TRUE(bitmap->IsValid());
    EXPECT_EQ(bitmap->Bounds(), kUnits);
    EXPECT_EQ(bitmap->PixelWidth(), 80);
    EXPECT_EQ(bitmap->PixelHeight(), 60);
    EXPECT_EQ(bitmap->_DeviceScale(), 2);
    BBitmap copy(bitmap);
    EXPECT_EQ(copy._DeviceScale(), 2);
    EXPECT_EQ(copy.PixelWidth(), 80);
    delete bitmap;
    BBitmap plain(kUnits, B_RGB32);
    EXPECT_EQ(plain._DeviceScale(), 1);
    EXPECT_EQ(plain.PixelWidth(), 40);
}

// Shapes made of whole units: the scale-2 drawing is the scale-1 one with each pixel as a
// block, clipping and pen sizes included.
TEST(ScaledDrawingTest, WholeUnitShapesCoverWholeBlocks)
{
    const BlockCase cases[] = {
        {"fill", [](Painter& p) { p.FillRect(BRect(3, 4, 12, 9)); }},
        {"fill rounded", [](Painter& p) { p.FillRect(BRect(2.6f, 3.4f, 7.5f, 8.49f)); }},
        {"stroke", [](Painter& p) { p.StrokeRect(BRect(1, 1, 20, 15)); }},
        {"stroke pen 3",
         [](Painter& p) {
             p.State().penSize = 3;
             p.StrokeRect(BRect(5, 5, 30, 25));
         }},
        {"horizontal line", [](Painter& p) { p.StrokeLine(BPoint(2, 7), BPoint(30, 7)); }},
        {"vertical line pen 2",
         [](Painter& p) {
             p.State().penSize = 2;
             p.StrokeLine(BPoint(9, 2), BPoint(9, 25));
         }},
        {"pattern", [](Painter& p) { p.FillRect(BRect(0, 0, 20, 20), B_MIXED_COLORS); }},
        {"origin and clipping",
         [](Painter& p) {
             p.State().origin = BPoint(4, 3);
             p.SetClipping(BRect(6, 5, 18, 14));
             p.FillRect(BRect(0, 0, 30, 20));
         }},
        {"rectangle as a polygon",
         [](Painter& p) {
             const BPoint points[4] = {BPoint(4, 4), BPoint(20, 4), BPoint(20, 12), BPoint(4, 12)};
             p.FillPolygon(points, 4);
         }},
    };
    for (const BlockCase& c : cases) {
        BBitmap* single = Draw(1, c.drawing);
        BBitmap* twice = Draw(2, c.drawing);
        EXPECT_GT(CountPixels(*single, kBlack), 0) << c.name;
        EXPECT_EQ(DifferencesFromDoubled(*single, *twice), 0) << c.name;
        delete single;
        delete twice;
    }
}

// A one-unit line is two device pixels thick; a slanted one about as much across its rows.
TEST(ScaledDrawingTest, AOneUnitLineIsTwoDevicePixelsWide)
{
    BBitmap* horizontal = Draw(2, [](Painter& p) { p.StrokeLine(BPoint(5, 10), BPoint(25, 10)); });
    for (int32 y = 18; y <= 23; y++)
        EXPECT_EQ(PixelAt(*horizontal, 30, y) == kBlack, y == 20 || y == 21) << y;
    delete horizontal;

    // A steep line: on each device row in its middle, one run of two or three pixels (the
    // band's width across a row is a little over two).
    BBitmap* steep = Draw(2, [](Painter& p) { p.StrokeLine(BPoint(10, 2), BPoint(14, 26)); });
    for (int32 y = 10; y <= 44; y++) {
        int32 run = 0, first = -1, last = -1;
        for (int32 x = 0; x < steep->PixelWidth(); x++) {
            if (!(PixelAt(*steep, x, y) == kBlack))
                continue;
            run++;
            first = first < 0 ? x : first;
            last = x;
        }
        EXPECT_GE(run, 2) << y;
        EXPECT_LE(run, 3) << y;
        EXPECT_EQ(last - first + 1, run) << y;
    }
    delete steep;
}

// Slanted edges and curves follow the finer grid: the scale-2 drawing is not the doubled
// scale-1 one, yet it stays in the same blocks' bounds.
TEST(ScaledDrawingTest, CurvesAndSlantsAreDrawnAtTheFinerGrid)
{
    const BlockCase cases[] = {
        {"ellipse", [](Painter& p) { p.FillEllipse(BRect(3, 3, 30, 22)); }},
        {"ellipse outline", [](Painter& p) { p.StrokeEllipse(BRect(3, 3, 30, 22)); }},
        {"triangle",
         [](Painter& p) { p.FillTriangle(BPoint(2, 2), BPoint(30, 8), BPoint(6, 26)); }},
        {"slanted line", [](Painter& p) { p.StrokeLine(BPoint(2, 3), BPoint(35, 20)); }},
    };
    for (const BlockCase& c : cases) {
        BBitmap* single = Draw(1, c.drawing);
        BBitmap* twice = Draw(2, c.drawing);
        EXPECT_GT(DifferencesFromDoubled(*single, *twice), 0) << c.name;
        Ink a = InkOf(*single);
        Ink b = InkOf(*twice);
        EXPECT_GE(b.left, 2 * a.left - 1) << c.name;
        EXPECT_LE(b.right, 2 * a.right + 2) << c.name;
        EXPECT_GE(b.top, 2 * a.top - 1) << c.name;
        EXPECT_LE(b.bottom, 2 * a.bottom + 2) << c.name;
        delete single;
        delete twice;
    }
}

// Text at scale 2 is set with the font at twice its size: about twice as large, at the same
// place in units, and its edges are not those of the doubled scale-1 text.
TEST(ScaledDrawingTest, TextIsRasterisedAtDeviceResolution)
{
    float advance[2] = {0, 0};
    auto text = [&](int32 index) {
        return [&, index](Painter& p) {
            p.State().font = *be_plain_font;
            advance[index] = p.DrawString("Mix", BPoint(4, 20));
        };
    };
    BBitmap* single = Draw(1, text(0));
    BBitmap* twice = Draw(2, text(1));
    Ink a = InkOf(*single);
    Ink b = InkOf(*twice);
    ASSERT_LE(a.left, a.right);
    EXPECT_NEAR(b.left, 2 * a.left, 2);
    EXPECT_NEAR(b.right, 2 * a.right + 1, 3);
    EXPECT_NEAR(b.top, 2 * a.top, 3);
    EXPECT_NEAR(b.bottom, 2 * a.bottom + 1, 2);
    EXPECT_LE(b.bottom, 2 * 20 - 1); // still above the baseline's unit row
    EXPECT_GT(DifferencesFromDoubled(*single, *twice), 40);
    EXPECT_NEAR(advance[1], advance[0], 1.0f);
    delete single;
    delete twice;
}

// A scale-1 bitmap drawn at its own size shows each pixel as a block (no smoothing); a
// scale-2 one is copied pixel for pixel; either covers the same units.
TEST(ScaledDrawingTest, BitmapsCoverTheirUnitsAtTheirOwnResolution)
{
    BBitmap checker(BRect(0, 0, 3, 3), B_RGBA32);
    BBitmap* fine = BBitmap::_CreateScaled(BRect(0, 0, 3, 3), B_RGBA32, false, 2);
    for (int32 y = 0; y < 8; y++) {
        for (int32 x = 0; x < 8; x++) {
            if (x < 4 && y < 4)
                SetPixel(checker, x, y, (x + y) % 2 ? kRed : kBlack);
            SetPixel(*fine, x, y, (x + y) % 2 ? kRed : kBlack);
        }
    }
    BBitmap* coarse = Draw(2, [&](Painter& p) { p.DrawBitmap(&checker, BPoint(5, 6)); });
    BBitmap* sharp = Draw(2, [&](Painter& p) { p.DrawBitmap(fine, BPoint(5, 6)); });
    for (int32 y = 12; y < 20; y++) {
        for (int32 x = 10; x < 18; x++) {
            int32 ux = (x - 10) / 2, uy = (y - 12) / 2;
            EXPECT_EQ(PixelAt(*coarse, x, y), (ux + uy) % 2 ? kRed : kBlack) << x << ", " << y;
            EXPECT_EQ(PixelAt(*sharp, x, y), (x - 10 + y - 12) % 2 ? kRed : kBlack)
                << x << ", " << y;
        }
    }
    for (BBitmap* drawn : {coarse, sharp}) {
        EXPECT_EQ(PixelAt(*drawn, 9, 14), kWhite);
        EXPECT_EQ(PixelAt(*drawn, 18, 14), kWhite);
        EXPECT_EQ(PixelAt(*drawn, 14, 11), kWhite);
        EXPECT_EQ(PixelAt(*drawn, 14, 20), kWhite);
        delete drawn;
    }
    delete fine;
}

// A bitmap with a form at two pixels per unit: targets of scale 2 get the form pixel for
// pixel, targets of scale 1 the bitmap itself; copies keep the form.
TEST(ScaledDrawingTest, ABitmapsScaledFormIsDrawnOnTargetsOfItsScale)
{
    BBitmap base(BRect(0, 0, 3, 3), B_RGBA32);
    FillBitmap(base, kRed);
    BBitmap* form = new BBitmap(BRect(0, 0, 7, 7), B_RGBA32);
    for (int32 y = 0; y < 8; y++) {
        for (int32 x = 0; x < 8; x++)
            SetPixel(*form, x, y, (x + y) % 2 ? kRed : kBlack);
    }
    ASSERT_TRUE(base.AddScaledForm(form));
    EXPECT_EQ(base._FormFor(1), &base);
    EXPECT_EQ(base._FormFor(2), form);
    EXPECT_EQ(base._FormFor(3), form);
    EXPECT_EQ(form->Bounds(), base.Bounds());
    BBitmap copy(base);
    const BBitmap* both[2] = {&base, &copy};
    for (const BBitmap* drawn : both) {
        BBitmap* twice = Draw(2, [&](Painter& p) { p.DrawBitmap(drawn, BPoint(1, 1)); });
        BBitmap* single = Draw(1, [&](Painter& p) { p.DrawBitmap(drawn, BPoint(1, 1)); });
        for (int32 y = 0; y < 8; y++) {
            for (int32 x = 0; x < 8; x++) {
                EXPECT_EQ(PixelAt(*twice, 2 + x, 2 + y), (x + y) % 2 ? kRed : kBlack);
                if (x < 4 && y < 4) {
                    EXPECT_EQ(PixelAt(*single, 1 + x, 1 + y), kRed);
                }
            }
        }
        // A part of it, scaled into a rectangle, takes the form's pixels too.
        BBitmap* part = Draw(
            2, [&](Painter& p) { p.DrawBitmap(drawn, BRect(0, 0, 0, 0), BRect(10, 10, 10, 10)); });
        EXPECT_EQ(PixelAt(*part, 20, 20), kBlack);
        EXPECT_EQ(PixelAt(*part, 21, 20), kRed);
        delete twice;
        delete single;
        delete part;
    }
}

TEST(ScaledDrawingTest, AScaledFormMustBeAWholeMultipleOfTheBitmap)
{
    struct Case
    {
        BRect formBounds;
        bool fits;
    };
    const Case cases[] = {
        {BRect(0, 0, 7, 7), true},  {BRect(0, 0, 11, 11), true}, {BRect(0, 0, 3, 3), false},
        {BRect(0, 0, 7, 5), false}, {BRect(0, 0, 8, 8), false},  {BRect(0, 0, 15, 15), false},
    };
    for (const Case& c : cases) {
        BBitmap base(BRect(0, 0, 3, 3), B_RGBA32);
        EXPECT_EQ(base.AddScaledForm(new BBitmap(c.formBounds, B_RGBA32)), c.fits)
            << c.formBounds.Width();
    }
    // One form per scale, and none on a bitmap that is itself scaled.
    BBitmap base(BRect(0, 0, 3, 3), B_RGBA32);
    EXPECT_TRUE(base.AddScaledForm(new BBitmap(BRect(0, 0, 7, 7), B_RGBA32)));
    EXPECT_FALSE(base.AddScaledForm(new BBitmap(BRect(0, 0, 7, 7), B_RGBA32)));
    // Forms of 2 and 3 together: each target takes the largest up to its scale.
    BBitmap* thrice = new BBitmap(BRect(0, 0, 11, 11), B_RGBA32);
    EXPECT_TRUE(base.AddScaledForm(thrice));
    EXPECT_EQ(base._FormFor(3), thrice);
    EXPECT_EQ(base._FormFor(2)->PixelWidth(), 8);
    EXPECT_FALSE(base.AddScaledForm(new BBitmap(BRect(0, 0, 11, 11), B_RGBA32)));
    BBitmap* scaled = BBitmap::_CreateScaled(BRect(0, 0, 3, 3), B_RGBA32, false, 2);
    EXPECT_FALSE(scaled->AddScaledForm(new BBitmap(BRect(0, 0, 15, 15), B_RGBA32)));
    EXPECT_FALSE(base.AddScaledForm(nullptr));
    delete scaled;
}

// An archive of a bitmap of two pixels per unit holds the picture of its device pixels.
TEST(ScaledDrawingTest, AScaledBitmapIsArchivedAsItsDevicePixels)
{
    BBitmap* scaled = BBitmap::_CreateScaled(BRect(0, 0, 3, 2), B_RGBA32, false, 2);
    FillBitmap(*scaled, kRed);
    SetPixel(*scaled, 7, 5, kBlack);
    BMessage archive;
    ASSERT_EQ(scaled->Archive(&archive), B_OK);
    std::unique_ptr<BBitmap> back(dynamic_cast<BBitmap*>(BBitmap::Instantiate(&archive)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Bounds(), BRect(0, 0, 7, 5));
    EXPECT_EQ(back->_DeviceScale(), 1);
    EXPECT_EQ(PixelAt(*back, 7, 5), kBlack);
    EXPECT_EQ(PixelAt(*back, 0, 0), kRed);
    delete scaled;
}
