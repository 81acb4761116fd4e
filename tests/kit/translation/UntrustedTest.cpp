#include "Fixtures.h"

#include <Bitmap.h>
#include <ImageHeader.h>
#include <MemoryIO.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

std::string be32(uint32 v)
{
    return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

std::string le16(uint32 v)
{
    return {(char)v, (char)(v >> 8)};
}

std::string le32(uint32 v)
{
    return le16(v) + le16(v >> 16);
}

// Headers of valid form that declare far more than the pixel limit.
std::string huge_png()
{
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(20000) + be32(20000) +
           std::string("\x08\x06\x00\x00\x00", 5) + be32(0) + std::string(64, '\0');
}

std::string huge_jpeg()
{
    std::string sof = std::string("\xFF\xC0", 2) + std::string("\x00\x13\x08", 3) + "\xFF\xFF" +
                      "\xFF\xFF" + std::string(12, '\x01');
    return std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8) + sof + "\xFF\xD9";
}

std::string huge_gif()
{
    return std::string("GIF89a") + le16(100) + le16(100) + std::string("\x00\x00\x00", 3) + "\x2C" +
           le16(0) + le16(0) + le16(65535) + le16(65535) + std::string("\x00\x02", 2) +
           std::string(16, '\0');
}

std::string huge_bmp()
{
    return std::string("BM") + le32(0) + le32(0) + le32(54) + le32(40) + le32(30000) + le32(30000) +
           le16(1) + le16(32) + std::string(24, '\0');
}

struct UntrustedCase
{
    const char* name;
    status_t expected;
};

TEST(UntrustedTest, BadFilesFailWithAStatus)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::write_image(dir / "good.png", "png"));
    ASSERT_TRUE(fixtures::write_image(dir / "good.jpg", "jpg"));
    std::string png = fixtures::read_all(dir / "good.png");
    std::string jpeg = fixtures::read_all(dir / "good.jpg");
    fixtures::write_all(dir / "huge.png", huge_png());
    fixtures::write_all(dir / "huge.jpg", huge_jpeg());
    fixtures::write_all(dir / "huge.gif", huge_gif());
    fixtures::write_all(dir / "huge.bmp", huge_bmp());
    fixtures::write_all(dir / "cut.png", png.substr(0, png.size() / 2));
    fixtures::write_all(dir / "cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
    fixtures::write_all(dir / "header.jpg", jpeg.substr(0, 40));
    std::string garbled = png;
    for (size_t i = 40; i < garbled.size() - 12; i++)
        garbled[i] = (char)(garbled[i] ^ 0x5A);
    fixtures::write_all(dir / "garbled.png", garbled);
    fixtures::write_all(dir / "text.png", "This is not a picture at all.\n");
    fixtures::write_all(dir / "empty.png", "");
    mkdir((dir / "folder.png").c_str(), 0755);
    symlink("nowhere.png", (dir / "dangling.png").c_str());

    const UntrustedCase cases[] = {
        {"huge.png", B_NOT_ALLOWED},        {"huge.jpg", B_NOT_ALLOWED},
        {"huge.gif", B_NOT_ALLOWED},        {"huge.bmp", B_NOT_ALLOWED},
        {"cut.png", B_ILLEGAL_DATA},        {"cut.jpg", B_ILLEGAL_DATA},
        {"header.jpg", B_ILLEGAL_DATA},     {"garbled.png", B_ILLEGAL_DATA},
        {"text.png", B_NO_TRANSLATOR},      {"empty.png", B_NO_TRANSLATOR},
        {"folder.png", B_IS_A_DIRECTORY},   {"dangling.png", B_ENTRY_NOT_FOUND},
        {"missing.png", B_ENTRY_NOT_FOUND},
    };
    for (const UntrustedCase& c : cases) {
        SCOPED_TRACE(c.name);
        BBitmap* bitmap = reinterpret_cast<BBitmap*>(1);
        EXPECT_EQ(c.expected,
                  BTranslationUtils::GetBitmapFile((dir / c.name).c_str(), &bitmap, nullptr))
            << strerror(c.expected);
        EXPECT_EQ(nullptr, bitmap);
        EXPECT_EQ(nullptr, BTranslationUtils::GetBitmapFile((dir / c.name).c_str()));
    }
}

TEST(UntrustedTest, NamedPipeIsNoImage)
{
    fixtures::TempDir dir;
    ASSERT_EQ(0, mkfifo((dir / "pipe.png").c_str(), 0600));
    BBitmap* bitmap = nullptr;
    EXPECT_EQ(B_BAD_TYPE,
              BTranslationUtils::GetBitmapFile((dir / "pipe.png").c_str(), &bitmap, nullptr));
}

struct SizeCase
{
    const char* format;
    std::string header;
    int64 width; // 0: the header is refused
    int64 height;
};

TEST(UntrustedTest, HeaderSizesTable)
{
    const SizeCase cases[] = {
        {"PNG", huge_png(), 20000, 20000},
        {"JPG", huge_jpeg(), 65535, 65535},
        {"GIF", huge_gif(), 65535, 65535},
        {"BMP", huge_bmp(), 30000, 30000},
        {"QOI", std::string("qoif") + be32(3) + be32(2) + "\x04\x00", 3, 2},
        {"PNM", "P6\n# comment\n 640 480\n255\n", 640, 480},
        {"TGA",
         std::string("\x00\x00\x02", 3) + std::string(9, '\0') + le16(33) + le16(44) + "\x20\x00",
         33, 44},
        {"TIF",
         std::string("II*\0", 4) + le32(8) + le16(2) + le16(256) + le16(3) + le32(1) + le32(12) +
             le16(257) + le16(4) + le32(1) + le32(34) + le32(0),
         12, 34},
        {"WEBP",
         std::string("RIFF") + le32(100) + "WEBPVP8X" + le32(10) + le32(0) +
             std::string("\x3F\x00\x00\x1F\x00\x00", 6),
         64, 32},
        {"PNG", "\x89PNG but then nothing", 0, 0},
        {"JPG", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), 0, 0},
        {"GIF", "GIF89a", 0, 0},
        {"BMP", "BM", 0, 0},
        {"PNM", "P6 x", 0, 0},
        // As SDL2_image reads them: a comment ends at a carriage return too, the character
        // after a number goes with it (here the "#", so "x" would be read as a number), and
        // a number beyond an int would overflow there.
        {"PNM", "P6 #\r30000 30000\n 1 1 255\n", 30000, 30000},
        {"PNM", "P6 1#x\n 2 3\n255\n", 0, 0},
        {"PNM", "P6 99999999999 1\n255\n", 0, 0},
        {"XYZ", "anything", 0, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width));
        BMemoryIO io(c.header.data(), c.header.size());
        int64 width = 0, height = 0;
        status_t status = BPrivate::read_image_size(c.format, &io, &width, &height);
        if (c.width == 0) {
            EXPECT_EQ(B_ILLEGAL_DATA, status);
            continue;
        }
        ASSERT_EQ(B_OK, status);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
    }
}

} // namespace
