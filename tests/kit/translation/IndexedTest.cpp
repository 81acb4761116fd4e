// Images with a colour map: GIF (decoded with its transparent index) and B_CMAP8 bitmaps
// (encoded through the system colour map).

#include <Bitmap.h>
#include <BitmapStream.h>
#include <MallocIO.h>
#include <MemoryIO.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A one-pixel GIF whose colour 0 is white; gceFlags 1 makes colour 0 transparent.
std::string one_pixel_gif(char gceFlags)
{
    return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00"
                       "\xff\xff\xff\x00\x00\x00"
                       "\x21\xf9\x04",
                       22) +
           gceFlags +
           std::string("\x00\x00\x00\x00"
                       "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                       "\x02\x02\x44\x01\x00\x3b",
                       20);
}

TEST(IndexedTest, GifPixelsAndTransparency)
{
    for (char flags : {'\x00', '\x01'}) {
        SCOPED_TRACE((int)flags);
        std::string gif = one_pixel_gif(flags);
        BMemoryIO io(gif.data(), gif.size());
        std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(&io));
        ASSERT_NE(nullptr, bitmap);
        ASSERT_EQ(1, bitmap->PixelWidth());
        const uint8* pixel = static_cast<const uint8*>(bitmap->Bits());
        EXPECT_EQ(flags ? 0 : 255, pixel[3]);
        if (!flags) {
            EXPECT_EQ(0, std::memcmp("\xff\xff\xff", pixel, 3));
        }
    }
}

TEST(IndexedTest, Cmap8BitmapEncodesThroughTheSystemColours)
{
    auto* bitmap = new BBitmap(BRect(0, 0, 3, 0), B_CMAP8);
    const uint8 indexes[4] = {0x00, 0x3F, index_for_color(255, 0, 0), index_for_color(0, 0, 255)};
    std::memcpy(bitmap->Bits(), indexes, 4);
    BBitmapStream stream(bitmap);
    BMallocIO png;
    ASSERT_EQ(B_OK,
              BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &png, 'PNG '));
    png.Seek(0, SEEK_SET);
    std::unique_ptr<BBitmap> back(BTranslationUtils::GetBitmap(&png));
    ASSERT_NE(nullptr, back);
    const uint8* p = static_cast<const uint8*>(back->Bits());
    for (int i = 0; i < 4; i++) {
        rgb_color expected = system_colors()->color_list[indexes[i]];
        SCOPED_TRACE(i);
        EXPECT_EQ(expected.blue, p[4 * i]);
        EXPECT_EQ(expected.green, p[4 * i + 1]);
        EXPECT_EQ(expected.red, p[4 * i + 2]);
    }
}

} // namespace
