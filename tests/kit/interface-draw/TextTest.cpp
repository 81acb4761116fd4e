/*
 * Measures the standard fonts, then draws text and compares where the ink lands with those
 * measurements. Many checks are bounds rather than exact values, because glyph shapes and advances
 * depend on the font. The drawing tests paint black on a white 100 x 30 bitmap, and DarkPixels
 * reduces it to a bounding box and a count, which are held against the baseline, ascent, descent
 * and clip.
 */
#include <Font.h>

#include "PixelTestUtils.h"

#include <cstring>

using BPrivate::Painter;

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};

struct Box
{
    // The limits start inverted so that the first pixel found replaces them. If none is found,
    // left stays above right and count is 0, so check count before using the edges.
    int32 left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    int32 count = 0;
};

// Where pixels darker than mid-grey are.
Box DarkPixels(const BBitmap& bitmap)
{
    Box box;
    for (int32 y = 0; y < bitmap.PixelHeight(); y++) {
        for (int32 x = 0; x < bitmap.PixelWidth(); x++) {
            // Red alone stands for brightness, which is enough for grey text. Faint edge pixels
            // stay out of the box.
            if (PixelAt(bitmap, x, y).red >= 128)
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            box.count++;
        }
    }
    return box;
}

} // namespace

TEST(FontTest, PlainFontMeasures)
{
    EXPECT_EQ(be_plain_font->Size(), 12.0f);
    float width = be_plain_font->StringWidth("Volume");
    EXPECT_GT(width, 20.0f);
    EXPECT_LT(width, 80.0f);
    EXPECT_EQ(be_plain_font->StringWidth(""), 0.0f);
    EXPECT_EQ(be_plain_font->StringWidth("Volume", 3), be_plain_font->StringWidth("Vol"));
    font_height height;
    be_plain_font->GetHeight(&height);
    EXPECT_GT(height.ascent, 6.0f);
    EXPECT_GT(height.descent, 1.0f);
    EXPECT_LT(height.ascent + height.descent, 20.0f);
}

TEST(FontTest, SizeScalesWidth)
{
    BFont big(be_plain_font);
    big.SetSize(24);
    // Going from 12 to 24 should about double the width; 1.7 leaves room for advances that do not
    // scale exactly.
    EXPECT_GT(big.StringWidth("Input"), 1.7f * be_plain_font->StringWidth("Input"));
}

TEST(FontTest, FixedFontHasEqualAdvances)
{
    EXPECT_EQ(be_fixed_font->StringWidth("iiii"), be_fixed_font->StringWidth("WWWW"));
    EXPECT_GT(be_bold_font->StringWidth("Output"), 0.0f);
}

TEST(FontTest, UnknownFamilyIsRefused)
{
    BFont font;
    EXPECT_EQ(font.SetFamilyAndStyle("No Such Family Velvane", "Book"), B_NAME_NOT_FOUND);
    font_family family;
    font.GetFamilyAndStyle(&family, nullptr);
    // The refused call must leave the font's family as it was.
    EXPECT_STREQ(family, "DejaVu Sans");
}

TEST(DrawStringTest, DarkPixelsInsideTheTextBox)
{
    BBitmap bitmap(BRect(0, 0, 99, 29), B_RGBA32);
    FillBitmap(bitmap, kWhite);
    Painter painter(&bitmap);
    painter.State().highColor = make_color(0, 0, 0);
    painter.State().mode = B_OP_OVER;
    const BPoint baseline(10, 20);
    float advance = painter.DrawString("Mixer", baseline);
    font_height height;
    be_plain_font->GetHeight(&height);
    Box box = DarkPixels(bitmap);
    ASSERT_GT(box.count, 20);
    // The painter's font is left at its default, which has to measure like be_plain_font.
    EXPECT_NEAR(advance, be_plain_font->StringWidth("Mixer"), 0.5f);
    EXPECT_GE(box.left, 10);
    EXPECT_LE(box.right, 10 + advance);
    EXPECT_GE(box.top, 20 - height.ascent);
    EXPECT_LE(box.bottom, 20 + height.descent);
    EXPECT_GE(box.bottom, 17) << "the letters reach down to the baseline";
}

TEST(DrawStringTest, TextIsAntiAliasedAndClipped)
{
    BBitmap bitmap(BRect(0, 0, 99, 29), B_RGBA32);
    FillBitmap(bitmap, kWhite);
    Painter painter(&bitmap);
    painter.State().highColor = make_color(0, 0, 0);
    painter.SetClipping(BRect(0, 0, 19, 29));
    // "Volume" alone is wider than 20, so this text runs past the clip's last column, 19.
    painter.DrawString("Master Volume", BPoint(2, 20));
    Box box = DarkPixels(bitmap);
    // An empty box would pass the next check too, since its right edge is INT32_MIN.
    EXPECT_GT(box.count, 0);
    EXPECT_LE(box.right, 19);
    bool partial = false;
    for (int32 y = 0; y < 30; y++) {
        for (int32 x = 0; x < 20; x++) {
            uint8 r = PixelAt(bitmap, x, y).red;
            partial |= r > 0 && r < 255;
        }
    }
    EXPECT_TRUE(partial) << "edges are blended, not thresholded";
}
