#include <Bitmap.h>
#include <BitmapStream.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BitmapStreamTest, ReadsHeaderBigEndianThenPixels)
{
    auto* bitmap = new BBitmap(BRect(0, 0, 2, 1), B_RGBA32);
    std::memset(bitmap->Bits(), 0xAB, bitmap->BitsLength());
    BBitmapStream stream(bitmap);
    ASSERT_EQ(32 + 24, stream.Size());
    uint8 bytes[56];
    ASSERT_EQ(56, stream.ReadAt(0, bytes, sizeof(bytes)));
    EXPECT_EQ(0, std::memcmp("bits", bytes, 4));
    EXPECT_EQ(0, std::memcmp("\x40\x00\x00\x00", bytes + 12, 4)); // right = 2.0f
    EXPECT_EQ(0, std::memcmp("\x00\x00\x00\x0C", bytes + 20, 4)); // 12 bytes per row
    EXPECT_EQ(0, std::memcmp("\x00\x00\x20\x08", bytes + 24, 4)); // B_RGBA32
    EXPECT_EQ(0, std::memcmp("\x00\x00\x00\x18", bytes + 28, 4)); // 24 bytes of data
    EXPECT_EQ(0xAB, bytes[55]);

    BBitmap* detached = nullptr;
    ASSERT_EQ(B_OK, stream.DetachBitmap(&detached));
    EXPECT_EQ(bitmap, detached);
    EXPECT_EQ(B_ERROR, stream.DetachBitmap(&detached));
    EXPECT_EQ(B_ERROR, stream.ReadAt(0, bytes, 4));
    delete detached;
}

TEST(BitmapStreamTest, WritingAStreamMakesABitmap)
{
    BBitmap source(BRect(0, 0, 3, 3), B_RGBA32);
    std::memset(source.Bits(), 0x11, source.BitsLength());
    BBitmapStream reader(new BBitmap(&source));
    uint8 bytes[32 + 64];
    ASSERT_EQ(96, reader.Read(bytes, sizeof(bytes)));

    BBitmapStream writer;
    BBitmap* none = nullptr;
    EXPECT_EQ(B_ERROR, writer.DetachBitmap(&none));
    ASSERT_EQ(10, writer.Write(bytes, 10));
    ASSERT_EQ(86, writer.Write(bytes + 10, 86));
    BBitmap* made = nullptr;
    ASSERT_EQ(B_OK, writer.DetachBitmap(&made));
    EXPECT_EQ(source.Bounds(), made->Bounds());
    EXPECT_EQ(0, std::memcmp(source.Bits(), made->Bits(), source.BitsLength()));
    delete made;
}

TEST(BitmapStreamTest, RefusesBadHeaders)
{
    BBitmap source(BRect(0, 0, 3, 3), B_RGBA32);
    BBitmapStream reader(new BBitmap(&source));
    uint8 good[32];
    ASSERT_EQ(32, reader.ReadAt(0, good, 32));

    struct Patch
    {
        size_t at;
        const char* bytes;
    } patches[] = {
        {0, "xits"},              // magic
        {12, "\x4F\x00\x00\x00"}, // right edge 2^31: far too many pixels
        {12, "\x7F\xC0\x00\x00"}, // right edge NaN
        {20, "\x00\x00\x00\x04"}, // rows shorter than the pixels
        {24, "\x00\x00\x00\x07"}, // unknown colour space
        {28, "\x00\x00\x10\x00"}, // data size that does not match
    };
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.at);
        uint8 header[32];
        std::memcpy(header, good, 32);
        std::memcpy(header + patch.at, patch.bytes, 4);
        BBitmapStream stream;
        EXPECT_LT(stream.WriteAt(0, header, 32), 0);
        BBitmap* made = nullptr;
        EXPECT_EQ(B_ERROR, stream.DetachBitmap(&made));
    }
    BBitmapStream stream;
    EXPECT_EQ(B_BAD_VALUE, stream.WriteAt(40, good, 4)); // pixels before the header
}

} // namespace
