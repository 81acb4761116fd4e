#include "TempDir.h"

#include <Bitmap.h>
#include <EntryRef.h>
#include <Mime.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

struct ValidityCase
{
    const char* type;
    bool valid;
    bool supertypeOnly;
};

TEST(MimeTest, ValidityTable)
{
    const ValidityCase cases[] = {
        {"image/png", true, false},
        {"image", true, true},
        {"application/x-vnd.marrowfern-velvane", true, false},
        {"text/plain+x", true, false},
        {"", false, false},
        {"/png", false, false},
        {"image/", false, false},
        {"image/png/x", false, false},
        {"image png", false, false},
        {"image/p(n)g", false, false},
        {"image/p\x01ng", false, false},
    };
    for (const ValidityCase& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.valid, BMimeType::IsValid(c.type));
        BMimeType type(c.type);
        EXPECT_EQ(c.valid, type.IsValid());
        EXPECT_EQ(c.supertypeOnly, type.IsSupertypeOnly());
    }
    EXPECT_FALSE(BMimeType::IsValid(nullptr));
    EXPECT_FALSE(BMimeType::IsValid(std::string(B_MIME_TYPE_LENGTH, 'a').c_str()));
}

struct ContainsCase
{
    const char* container;
    const char* type;
    bool contains;
};

TEST(MimeTest, ContainsTable)
{
    const ContainsCase cases[] = {
        {"image", "image/png", true},   {"IMAGE", "image/jpeg", true},
        {"image", "image", true},       {"image/png", "image/png", true},
        {"image/png", "image", false},  {"image/png", "image/jpeg", false},
        {"image", "text/plain", false}, {"image", "imagex/png", false},
    };
    for (const ContainsCase& c : cases) {
        SCOPED_TRACE(std::string(c.container) + " " + c.type);
        BMimeType container(c.container), type(c.type);
        EXPECT_EQ(c.contains, container.Contains(&type));
    }
    BMimeType invalid;
    BMimeType image("image");
    EXPECT_FALSE(image.Contains(&invalid));
    EXPECT_FALSE(image.Contains(nullptr));
}

TEST(MimeTest, Supertype)
{
    BMimeType type("image/png"), super;
    ASSERT_EQ(B_OK, type.GetSupertype(&super));
    EXPECT_STREQ("image", super.Type());
    BMimeType lone("image");
    EXPECT_EQ(B_BAD_VALUE, lone.GetSupertype(&super));
    BMimeType unset;
    EXPECT_EQ(B_NO_INIT, unset.GetSupertype(&super));
    EXPECT_EQ(nullptr, unset.Type());
}

const unsigned char kPngStart[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,
                                   0x0D, 'I', 'H', 'D', 'R',  0,    0,    0,    1,    0,    0,
                                   0,    1,   8,   6,   0,    0,    0,    0x1F, 0x15, 0xC4, 0x89};
const unsigned char kJpegStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',
                                    'I',  'F',  0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
                                    0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB};

TEST(MimeTest, GuessFromContent)
{
    TempDir dir;
    struct Case
    {
        std::string name;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"a.bin", std::string((const char*)kPngStart, sizeof(kPngStart)), "image/png"},
        {"b.txt", std::string((const char*)kJpegStart, sizeof(kJpegStart)), "image/jpeg"},
        {"c.png", "just some words of text\n", "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        BMimeType type;
        ASSERT_EQ(B_OK, BMimeType::GuessMimeType((dir / c.name).c_str(), &type));
        EXPECT_STREQ(c.expected, type.Type());

        entry_ref ref;
        ASSERT_EQ(B_OK, get_ref_for_path((dir / c.name).c_str(), &ref));
        ASSERT_EQ(B_OK, BMimeType::GuessMimeType(&ref, &type));
        EXPECT_STREQ(c.expected, type.Type());

        ASSERT_EQ(B_OK, BMimeType::GuessMimeType(c.bytes.data(), (int32)c.bytes.size(), &type));
        EXPECT_STREQ(c.expected, type.Type());
    }
    BMimeType image("image"), guessed;
    BMimeType::GuessMimeType((dir / "a.bin").c_str(), &guessed);
    EXPECT_TRUE(image.Contains(&guessed));
}

TEST(MimeTest, UnreadableFileIsGuessedFromItsName)
{
    TempDir dir;
    BMimeType type;
    ASSERT_EQ(B_OK, BMimeType::GuessMimeType((dir / "gone.JPG").c_str(), &type));
    EXPECT_STREQ("image/jpeg", type.Type());
    ASSERT_EQ(B_OK, BMimeType::GuessMimeType((dir / "gone").c_str(), &type));
    EXPECT_STREQ(B_FILE_MIME_TYPE, type.Type());
    EXPECT_EQ(B_BAD_VALUE, BMimeType::GuessMimeType((const char*)nullptr, &type));
}

int count_not(const BBitmap& bitmap, uint8 value)
{
    int count = 0;
    const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
    for (int32 i = 0; i < bitmap.BitsLength(); i++)
        count += bits[i] != value;
    return count;
}

TEST(MimeTest, ApplicationIconsInBothSizes)
{
    BMimeType app(B_APP_MIME_TYPE);
    BBitmap large(BRect(0, 0, 31, 31), B_CMAP8), mini(BRect(0, 0, 15, 15), B_CMAP8);
    ASSERT_EQ(B_OK, app.GetIcon(&large, B_LARGE_ICON));
    ASSERT_EQ(B_OK, app.GetIcon(&mini, B_MINI_ICON));
    // Some pixels are drawn and some are the transparent index around the drawing.
    EXPECT_GT(count_not(large, B_TRANSPARENT_MAGIC_CMAP8), 100);
    EXPECT_GT(count_not(mini, B_TRANSPARENT_MAGIC_CMAP8), 25);

    EXPECT_EQ(B_BAD_VALUE, app.GetIcon(&mini, B_LARGE_ICON));
    EXPECT_EQ(B_BAD_VALUE, app.GetIcon(nullptr, B_MINI_ICON));
    EXPECT_EQ(B_ENTRY_NOT_FOUND, BMimeType("text/plain").GetIcon(&large, B_LARGE_ICON));
}

} // namespace
