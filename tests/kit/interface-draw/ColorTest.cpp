#include <GraphicsDefs.h>
#include <InterfaceDefs.h>

#include "PixelTestUtils.h"

TEST(ColorTest, SystemColorMapFixedIndexes)
{
    const color_map* map = system_colors();
    EXPECT_EQ(map->color_list[0x00], make_color(0, 0, 0));
    EXPECT_EQ(map->color_list[0x3F], make_color(255, 255, 255));
    EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8], B_TRANSPARENT_COLOR);
    EXPECT_EQ(index_for_color(make_color(0, 0, 0)), 0x00);
    EXPECT_EQ(index_for_color(make_color(255, 255, 255)), 0x3F);
    EXPECT_EQ(map->inversion_map[0x00], 0x3F);
}

TEST(ColorTest, EveryOpaqueEntryMapsBackToAnEqualColour)
{
    const color_map* map = system_colors();
    for (int i = 0; i < 255; i++) {
        rgb_color c = map->color_list[i];
        rgb_color back = map->color_list[index_for_color(c)];
        // 15-bit keys lose the low three bits of each component.
        EXPECT_LE(std::abs(back.red - c.red) + std::abs(back.green - c.green) +
                      std::abs(back.blue - c.blue),
                  24)
            << "index " << i;
        EXPECT_NE(index_for_color(c), B_TRANSPARENT_MAGIC_CMAP8);
    }
}

// The index of each 15-bit colour and each entry's inverse is the nearest entry by the map's
// weighted distance, the lowest index of those equally near, as a search of all entries finds.
TEST(ColorTest, IndexMapsHoldTheNearestEntry)
{
    const color_map* map = system_colors();
    auto nearest = [&](int r, int g, int b) {
        int best = 0;
        int bestDistance = 1 << 30;
        for (int i = 0; i < 255; i++) {
            const rgb_color& c = map->color_list[i];
            int distance = 3 * (c.red - r) * (c.red - r) + 4 * (c.green - g) * (c.green - g) +
                           2 * (c.blue - b) * (c.blue - b);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    };
    auto expand = [](int v) { return (v << 3) | (v >> 2); };
    int wrong = 0;
    for (int i = 0; i < 32768; i++) {
        int expected = nearest(expand(i >> 10), expand((i >> 5) & 31), expand(i & 31));
        if (map->index_map[i] != expected && wrong++ < 5)
            ADD_FAILURE() << "15-bit colour " << i << ": " << int(map->index_map[i]) << ", not "
                          << expected;
    }
    for (int i = 0; i < 255; i++) {
        const rgb_color& c = map->color_list[i];
        EXPECT_EQ(map->inversion_map[i], nearest(255 - c.red, 255 - c.green, 255 - c.blue))
            << "entry " << i;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ColorTest, UiColors)
{
    EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), make_color(216, 216, 216, 255));
    EXPECT_EQ(ui_color(B_KEYBOARD_NAVIGATION_COLOR), make_color(0, 0, 229, 255));
    EXPECT_EQ(ui_color(B_MENU_BACKGROUND_COLOR), make_color(216, 216, 216));
    EXPECT_EQ(ui_color(B_MENU_SELECTION_BACKGROUND_COLOR), make_color(168, 168, 168));
}

TEST(ColorTest, Tints)
{
    rgb_color panel = make_color(216, 216, 216, 255);
    EXPECT_EQ(tint_color(panel, B_NO_TINT), panel);
    EXPECT_EQ(tint_color(panel, B_DARKEN_MAX_TINT), make_color(0, 0, 0, 255));
    EXPECT_EQ(tint_color(panel, B_LIGHTEN_MAX_TINT), make_color(255, 255, 255, 255));
    EXPECT_LT(tint_color(panel, B_DARKEN_1_TINT).red, 216);
    EXPECT_GT(tint_color(panel, B_DARKEN_1_TINT).red, tint_color(panel, B_DARKEN_2_TINT).red);
}
