#include <Bitmap.h>

#include "PixelTestUtils.h"

#include <cstring>
#include <thread>

TEST(BitmapTest, SizesFollowTheBounds)
{
    BBitmap large(BRect(0, 0, 31, 31), B_CMAP8);
    BBitmap mini(BRect(0, 0, 15, 15), B_CMAP8);
    BBitmap slider(BRect(0, 0, 28, 170), B_RGBA32, true);
    ASSERT_EQ(large.InitCheck(), B_OK);
    EXPECT_EQ(large.BitsLength(), 1024);
    EXPECT_EQ(mini.BitsLength(), 256);
    EXPECT_EQ(slider.BytesPerRow(), 29 * 4);
    EXPECT_EQ(slider.BitsLength(), 29 * 4 * 171);
    EXPECT_EQ(slider.ColorSpace(), B_RGBA32);
    EXPECT_TRUE(slider.Flags() & B_BITMAP_ACCEPTS_VIEWS);
    EXPECT_EQ(slider.Bounds(), BRect(0, 0, 28, 170));
}

TEST(BitmapTest, RowsArePaddedToFourBytes)
{
    BBitmap odd(BRect(0, 0, 4, 1), B_CMAP8);
    EXPECT_EQ(odd.BytesPerRow(), 8);
    BBitmap rgb(BRect(0, 0, 4, 1), B_RGB24);
    EXPECT_EQ(rgb.BytesPerRow(), 16);
    BBitmap given(BRect(0, 0, 4, 1), 0, B_RGBA32, 64);
    EXPECT_EQ(given.BytesPerRow(), 64);
}

struct BadBitmapCase
{
    const char* name;
    BRect bounds;
    color_space space;
    int32 bytesPerRow;
};

class BadBitmapTest : public testing::TestWithParam<BadBitmapCase>
{
};

TEST_P(BadBitmapTest, IsInvalidWithoutPixels)
{
    const BadBitmapCase& c = GetParam();
    BBitmap bitmap(c.bounds, 0, c.space, c.bytesPerRow);
    EXPECT_NE(bitmap.InitCheck(), B_OK);
    EXPECT_FALSE(bitmap.IsValid());
    EXPECT_EQ(bitmap.Bits(), nullptr);
    EXPECT_EQ(bitmap.BitsLength(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBitmapTest,
    testing::Values(BadBitmapCase{"inverted", BRect(0, 0, -1, 5), B_RGBA32, B_ANY_BYTES_PER_ROW},
                    BadBitmapCase{"no_space", BRect(0, 0, 3, 3), B_NO_COLOR_SPACE,
                                  B_ANY_BYTES_PER_ROW},
                    BadBitmapCase{"rgb16", BRect(0, 0, 3, 3), B_RGB16, B_ANY_BYTES_PER_ROW},
                    BadBitmapCase{"huge", BRect(0, 0, 99999, 99999), B_RGBA32, B_ANY_BYTES_PER_ROW},
                    BadBitmapCase{"short_rows", BRect(0, 0, 3, 3), B_RGBA32, 15}),
    [](const testing::TestParamInfo<BadBitmapCase>& info) { return info.param.name; });

TEST(BitmapTest, CopyConstructorCopiesThePixels)
{
    BBitmap source(BRect(0, 0, 3, 2), B_RGBA32, true);
    SetPixel(source, 1, 1, make_color(1, 2, 3, 4));
    BBitmap copy(&source);
    ASSERT_EQ(copy.InitCheck(), B_OK);
    EXPECT_NE(copy.Bits(), source.Bits());
    EXPECT_FALSE(copy.Flags() & B_BITMAP_ACCEPTS_VIEWS);
    EXPECT_EQ(memcmp(copy.Bits(), source.Bits(), source.BitsLength()), 0);
    SetPixel(source, 1, 1, make_color(9, 9, 9, 9));
    EXPECT_EQ(PixelAt(copy, 1, 1), make_color(1, 2, 3, 4));

    BBitmap second(source);
    EXPECT_EQ(PixelAt(second, 1, 1), make_color(9, 9, 9, 9));
    EXPECT_EQ(second.Bounds(), source.Bounds());
    EXPECT_EQ(second.ColorSpace(), B_RGBA32);

    BBitmap fromNothing(static_cast<const BBitmap*>(nullptr));
    EXPECT_FALSE(fromNothing.IsValid());
}

TEST(BitmapTest, SetBitsConvertsCmap8)
{
    BBitmap bitmap(BRect(0, 0, 2, 0), B_RGBA32);
    const uint8 indexes[3] = {0x00, 0x3F, B_TRANSPARENT_MAGIC_CMAP8};
    bitmap.SetBits(indexes, 3, 0, B_CMAP8);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), make_color(0, 0, 0, 255));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), make_color(255, 255, 255, 255));
    EXPECT_EQ(PixelAt(bitmap, 2, 0).alpha, 0);
}

TEST(BitmapTest, SetBitsSameSpaceCopiesBytes)
{
    BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
    uint8 bytes[256];
    for (int i = 0; i < 256; i++)
        bytes[i] = (uint8)i;
    icon.SetBits(bytes, sizeof(bytes), 0, B_CMAP8);
    EXPECT_EQ(memcmp(icon.Bits(), bytes, 256), 0);
    icon.SetBits(bytes, 10000, 250, B_CMAP8); // clipped to the buffer
    EXPECT_EQ(static_cast<uint8*>(icon.Bits())[255], 5);
}

TEST(BitmapTest, Rgb32StartsOpaque)
{
    BBitmap bitmap(BRect(0, 0, 1, 1), B_RGB32);
    EXPECT_EQ(PixelAt(bitmap, 1, 1), make_color(0, 0, 0, 255));
}

TEST(BitmapTest, LockIsRecursiveAndOwned)
{
    BBitmap bitmap(BRect(0, 0, 1, 1), B_RGBA32, true);
    EXPECT_FALSE(bitmap.IsLocked());
    ASSERT_TRUE(bitmap.Lock());
    ASSERT_TRUE(bitmap.Lock());
    EXPECT_TRUE(bitmap.IsLocked());
    bool lockedElsewhere = true;
    std::thread([&] { lockedElsewhere = bitmap.IsLocked(); }).join();
    EXPECT_FALSE(lockedElsewhere);
    bitmap.Unlock();
    EXPECT_TRUE(bitmap.IsLocked());
    bitmap.Unlock();
    EXPECT_FALSE(bitmap.IsLocked());
}

TEST(BitmapTest, ImportBitsConvertsAnotherBitmap)
{
    BBitmap icon(BRect(0, 0, 1, 0), B_CMAP8);
    const uint8 indexes[2] = {0x3F, 0x00};
    icon.SetBits(indexes, 2, 0, B_CMAP8);
    BBitmap bitmap(BRect(0, 0, 1, 0), B_RGBA32);
    ASSERT_EQ(bitmap.ImportBits(&icon), B_OK);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), make_color(255, 255, 255, 255));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), make_color(0, 0, 0, 255));
    BBitmap other(BRect(0, 0, 2, 0), B_CMAP8);
    EXPECT_EQ(bitmap.ImportBits(&other), B_BAD_VALUE);
    EXPECT_EQ(bitmap.ImportBits(nullptr), B_BAD_VALUE);
}

TEST(BitmapTest, ImportBitsWithRowPadding)
{
    // Two rows of two B_RGB32 pixels, each row padded to 12 bytes.
    uint8 data[24] = {};
    data[0] = 10;      // row 0, pixel 0: blue 10
    data[12 + 6] = 20; // row 1, pixel 1: red 20
    BBitmap bitmap(BRect(0, 0, 1, 1), B_RGBA32);
    ASSERT_EQ(bitmap.ImportBits(data, sizeof(data), 12, 0, B_RGB32), B_OK);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), make_color(0, 0, 10, 255));
    EXPECT_EQ(PixelAt(bitmap, 1, 1), make_color(20, 0, 0, 255));
}
