// Every drawing mode's exact result on one pixel. B_OP_ALPHA mixes each colour component as
// (src * a + dst * (255 - a)) / 255, rounded down.
#include "PixelTestUtils.h"

#include <cstring>

using BPrivate::Painter;

namespace {

constexpr rgb_color kPanel = {216, 216, 216, 255};
constexpr rgb_color kSome = {100, 150, 200, 255};

struct ModeCase
{
    const char* name;
    drawing_mode mode;
    rgb_color high;
    rgb_color destination;
    rgb_color expected;
    source_alpha sourceAlpha = B_CONSTANT_ALPHA;
    alpha_function function = B_ALPHA_OVERLAY;
    rgb_color low = {1, 2, 3, 255};
};

class FillModeTest : public testing::TestWithParam<ModeCase>
{
};

TEST_P(FillModeTest, OnePixel)
{
    const ModeCase& c = GetParam();
    BBitmap bitmap(BRect(0, 0, 0, 0), B_RGBA32);
    SetPixel(bitmap, 0, 0, c.destination);
    Painter painter(&bitmap);
    painter.State().mode = c.mode;
    painter.State().highColor = c.high;
    painter.State().lowColor = c.low;
    painter.State().sourceAlpha = c.sourceAlpha;
    painter.State().alphaFunction = c.function;
    painter.FillRect(BRect(0, 0, 0, 0));
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.expected);
}

rgb_color Grey(uint8 v, uint8 a = 64)
{
    return make_color(v, v, v, a);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillModeTest,
    testing::Values(
        ModeCase{"copy_keeps_alpha", B_OP_COPY, {10, 20, 30, 40}, kPanel, {10, 20, 30, 40}},
        ModeCase{"over", B_OP_OVER, {10, 20, 30, 255}, kPanel, {10, 20, 30, 255}},
        ModeCase{"over_skips_transparent", B_OP_OVER, B_TRANSPARENT_COLOR, kPanel, kPanel},
        ModeCase{"erase_writes_low", B_OP_ERASE, {10, 20, 30, 255}, kPanel, {1, 2, 3, 255}},
        ModeCase{"invert", B_OP_INVERT, {10, 20, 30, 255}, {216, 216, 216, 99}, {39, 39, 39, 99}},
        ModeCase{"add_saturates", B_OP_ADD, {100, 100, 100, 255}, kSome, {200, 250, 255, 255}},
        ModeCase{"subtract_floors", B_OP_SUBTRACT, {120, 100, 50, 255}, kSome, {0, 50, 150, 255}},
        ModeCase{"blend_averages", B_OP_BLEND, {1, 0, 255, 255}, kSome, {50, 75, 227, 255}},
        ModeCase{"blend_skips_transparent", B_OP_BLEND, B_TRANSPARENT_COLOR, kSome, kSome},
        ModeCase{"min", B_OP_MIN, {120, 100, 250, 255}, kSome, {100, 100, 200, 255}},
        ModeCase{"max", B_OP_MAX, {120, 100, 250, 255}, kSome, {120, 150, 250, 255}},
        ModeCase{
            "select_high_becomes_low", B_OP_SELECT, {100, 150, 200, 255}, kSome, {1, 2, 3, 255}},
        ModeCase{
            "select_low_becomes_high", B_OP_SELECT, {9, 9, 9, 255}, {1, 2, 3, 255}, {9, 9, 9, 255}},
        ModeCase{"select_other_kept", B_OP_SELECT, {9, 9, 9, 255}, kSome, kSome},
        // The slider's bevel greys over the panel colour: 255, 138, 0, 40, 104 at alpha 64.
        ModeCase{"alpha_bevel_255", B_OP_ALPHA, Grey(255), kPanel, Grey(225, 255)},
        ModeCase{"alpha_bevel_138", B_OP_ALPHA, Grey(138), kPanel, Grey(196, 255)},
        ModeCase{"alpha_bevel_0", B_OP_ALPHA, Grey(0), kPanel, Grey(161, 255)},
        ModeCase{"alpha_bevel_40", B_OP_ALPHA, Grey(40), kPanel, Grey(171, 255)},
        ModeCase{"alpha_bevel_104", B_OP_ALPHA, Grey(104), kPanel, Grey(187, 255)},
        ModeCase{"alpha_overlay_keeps_dest_alpha", B_OP_ALPHA, Grey(0), Grey(216, 100),
                 Grey(161, 100)},
        ModeCase{"alpha_pixel_alpha_of_fill", B_OP_ALPHA, Grey(0), kPanel, Grey(161, 255),
                 B_PIXEL_ALPHA},
        ModeCase{"alpha_opaque_replaces", B_OP_ALPHA, {10, 20, 30, 255}, kPanel, {10, 20, 30, 255}},
        ModeCase{"alpha_zero_keeps", B_OP_ALPHA, {10, 20, 30, 0}, kPanel, kPanel},
        // Composite: A = a + dA * (255 - a) / 255, colour weighted by a * 255 and dA * (255 - a).
        ModeCase{"composite_over_opaque",
                 B_OP_ALPHA,
                 {255, 0, 0, 64},
                 {0, 0, 255, 255},
                 {64, 0, 191, 255},
                 B_CONSTANT_ALPHA,
                 B_ALPHA_COMPOSITE},
        ModeCase{"composite_over_clear",
                 B_OP_ALPHA,
                 {255, 0, 0, 64},
                 {0, 0, 255, 0},
                 {255, 0, 0, 64},
                 B_CONSTANT_ALPHA,
                 B_ALPHA_COMPOSITE},
        ModeCase{"composite_over_half",
                 B_OP_ALPHA,
                 {255, 0, 0, 64},
                 {0, 0, 255, 128},
                 {102, 0, 152, 159},
                 B_CONSTANT_ALPHA,
                 B_ALPHA_COMPOSITE}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// A one-pixel source bitmap drawn over one destination pixel.
struct BitmapModeCase
{
    const char* name;
    drawing_mode mode;
    source_alpha sourceAlpha;
    color_space space;
    uint8 bytes[4]; // the source pixel as stored
    rgb_color expected;
    uint8 highAlpha = 255;
};

class BitmapModeTest : public testing::TestWithParam<BitmapModeCase>
{
};

TEST_P(BitmapModeTest, OnePixel)
{
    const BitmapModeCase& c = GetParam();
    BBitmap source(BRect(0, 0, 0, 0), c.space);
    memcpy(source.Bits(), c.bytes, bytes_per_pixel(c.space));
    BBitmap bitmap(BRect(0, 0, 0, 0), B_RGBA32);
    SetPixel(bitmap, 0, 0, kPanel);
    Painter painter(&bitmap);
    painter.State().mode = c.mode;
    painter.State().sourceAlpha = c.sourceAlpha;
    painter.State().highColor = make_color(0, 0, 0, c.highAlpha);
    painter.State().lowColor = make_color(1, 2, 3, 255);
    painter.DrawBitmap(&source, B_ORIGIN);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.expected);
}

constexpr uint8 kMagic = B_TRANSPARENT_MAGIC_CMAP8;

INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapModeTest,
    testing::Values(
        BitmapModeCase{
            "copy_rgba", B_OP_COPY, B_PIXEL_ALPHA, B_RGBA32, {30, 20, 10, 0}, {10, 20, 30, 0}},
        BitmapModeCase{"copy_rgb32_transparent_too",
                       B_OP_COPY,
                       B_PIXEL_ALPHA,
                       B_RGB32,
                       {0x77, 0x74, 0x77, 0},
                       {0x77, 0x74, 0x77, 255}},
        BitmapModeCase{
            "copy_cmap8_white", B_OP_COPY, B_PIXEL_ALPHA, B_CMAP8, {0x3F}, {255, 255, 255, 255}},
        BitmapModeCase{
            "over_rgba_clear_skipped", B_OP_OVER, B_PIXEL_ALPHA, B_RGBA32, {30, 20, 10, 0}, kPanel},
        BitmapModeCase{"over_rgba_opaque",
                       B_OP_OVER,
                       B_PIXEL_ALPHA,
                       B_RGBA32,
                       {30, 20, 10, 255},
                       {10, 20, 30, 255}},
        BitmapModeCase{"over_rgb32_magic_skipped",
                       B_OP_OVER,
                       B_PIXEL_ALPHA,
                       B_RGB32,
                       {0x77, 0x74, 0x77, 0},
                       kPanel},
        BitmapModeCase{
            "over_cmap8_magic_skipped", B_OP_OVER, B_PIXEL_ALPHA, B_CMAP8, {kMagic}, kPanel},
        BitmapModeCase{
            "over_cmap8_black", B_OP_OVER, B_PIXEL_ALPHA, B_CMAP8, {0x00}, {0, 0, 0, 255}},
        BitmapModeCase{
            "blend_cmap8_black", B_OP_BLEND, B_PIXEL_ALPHA, B_CMAP8, {0x00}, {108, 108, 108, 255}},
        BitmapModeCase{
            "blend_cmap8_magic_skipped", B_OP_BLEND, B_PIXEL_ALPHA, B_CMAP8, {kMagic}, kPanel},
        BitmapModeCase{
            "blend_rgba_clear_skipped", B_OP_BLEND, B_PIXEL_ALPHA, B_RGBA32, {0, 0, 0, 0}, kPanel},
        BitmapModeCase{"alpha_pixel",
                       B_OP_ALPHA,
                       B_PIXEL_ALPHA,
                       B_RGBA32,
                       {255, 255, 255, 64},
                       {225, 225, 225, 255}},
        BitmapModeCase{
            "alpha_pixel_clear", B_OP_ALPHA, B_PIXEL_ALPHA, B_RGBA32, {0, 0, 0, 0}, kPanel},
        BitmapModeCase{"alpha_constant_uses_high_alpha",
                       B_OP_ALPHA,
                       B_CONSTANT_ALPHA,
                       B_RGBA32,
                       {0, 0, 0, 255},
                       {161, 161, 161, 255},
                       64},
        BitmapModeCase{"alpha_constant_cmap8_magic",
                       B_OP_ALPHA,
                       B_CONSTANT_ALPHA,
                       B_CMAP8,
                       {kMagic},
                       kPanel,
                       64},
        BitmapModeCase{
            "erase_writes_low", B_OP_ERASE, B_PIXEL_ALPHA, B_CMAP8, {0x00}, {1, 2, 3, 255}},
        BitmapModeCase{"invert", B_OP_INVERT, B_PIXEL_ALPHA, B_CMAP8, {0x00}, {39, 39, 39, 255}}),
    [](const testing::TestParamInfo<BitmapModeCase>& info) { return info.param.name; });

} // namespace

TEST(PatternTest, MixedColoursAlternateHighAndLow)
{
    BBitmap bitmap(BRect(0, 0, 1, 1), B_RGBA32);
    Painter painter(&bitmap);
    painter.State().highColor = make_color(0, 0, 0);
    painter.State().lowColor = make_color(255, 255, 255);
    painter.FillRect(bitmap.Bounds(), B_MIXED_COLORS);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), make_color(0, 0, 0));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), make_color(255, 255, 255));
    EXPECT_EQ(PixelAt(bitmap, 0, 1), make_color(255, 255, 255));

    FillBitmap(bitmap, kSome);
    painter.State().mode = B_OP_OVER;
    painter.FillRect(bitmap.Bounds(), B_MIXED_COLORS);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), make_color(0, 0, 0));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), kSome) << "over leaves the low colour's pixels out";
}
