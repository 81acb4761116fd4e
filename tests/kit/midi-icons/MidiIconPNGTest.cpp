#include <gtest/gtest.h>

#include <GraphicsDefs.h>
#include <MidiIconCodec.h>
#include <MidiIconPNG.h>

namespace {

class MidiIconPNG : public testing::Test
{
protected:
    void SetUp() override
    {
        BPrivate::install_midi_png_icon_codec();
        fCodec = BPrivate::midi_icon_codec();
        ASSERT_NE(fCodec.encode, nullptr);
        ASSERT_NE(fCodec.decode, nullptr);
    }
    void TearDown() override { BPrivate::set_midi_icon_codec({nullptr, nullptr}); }

    BPrivate::MidiIconCodec fCodec;
};

TEST_F(MidiIconPNG, IconsComeBackWithTheirColoursAndTransparency)
{
    const color_map* map = system_colors();
    for (int32 size : {16, 32}) {
        std::vector<uint8> icon(size * size);
        for (int32 i = 0; i < size * size; i++)
            icon[i] = (i * 7) % 256;
        icon[0] = B_TRANSPARENT_MAGIC_CMAP8;
        std::string png;
        ASSERT_TRUE(fCodec.encode(icon.data(), size, size * 2, &png));
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        std::vector<uint8> back(size * size);
        ASSERT_TRUE(fCodec.decode(png.data(), png.size(), size, back.data()));
        for (int32 i = 0; i < size * size; i++) {
            if (icon[i] == B_TRANSPARENT_MAGIC_CMAP8) {
                EXPECT_EQ(back[i], B_TRANSPARENT_MAGIC_CMAP8) << i;
                continue;
            }
            rgb_color want = map->color_list[icon[i]];
            rgb_color got = map->color_list[back[i]];
            EXPECT_TRUE(want.red == got.red && want.green == got.green && want.blue == got.blue)
                << "pixel " << i << " of the " << size << " x " << size << " icon";
        }
    }
}

TEST_F(MidiIconPNG, BrokenImagesAreRefused)
{
    uint8 pixels[16 * 16];
    const char garbage[] = "\x89PNG\r\n\x1a\n but not really an image";
    EXPECT_FALSE(fCodec.decode(garbage, sizeof(garbage), 16, pixels));
    EXPECT_FALSE(fCodec.decode("", 0, 16, pixels));
}

} // namespace
