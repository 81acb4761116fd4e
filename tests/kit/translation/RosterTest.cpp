#include "Fixtures.h"

#include <Bitmap.h>
#include <BitmapStream.h>
#include <File.h>
#include <MallocIO.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

struct Listed
{
    translator_id id;
    const translation_format* inputs;
    int32 inputCount;
    const translation_format* outputs;
    int32 outputCount;
};

std::map<std::string, Listed> list_translators()
{
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    translator_id* ids = nullptr;
    int32 count = 0;
    std::map<std::string, Listed> byMime;
    if (roster->GetAllTranslators(&ids, &count) != B_OK)
        return byMime;
    for (int32 i = 0; i < count; i++) {
        Listed listed{ids[i], nullptr, 0, nullptr, 0};
        roster->GetInputFormats(ids[i], &listed.inputs, &listed.inputCount);
        roster->GetOutputFormats(ids[i], &listed.outputs, &listed.outputCount);
        byMime[listed.inputs[0].MIME] = listed;
    }
    delete[] ids;
    return byMime;
}

TEST(RosterTest, TranslatorsAndTheirFormats)
{
    std::map<std::string, Listed> translators = list_translators();
    for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/bmp"})
        EXPECT_EQ(1u, translators.count(mime)) << mime;

    std::set<translator_id> ids;
    for (const auto& [mime, listed] : translators) {
        SCOPED_TRACE(mime);
        ids.insert(listed.id);
        ASSERT_EQ(2, listed.inputCount);
        EXPECT_EQ(B_TRANSLATOR_BITMAP, listed.inputs[0].group);
        EXPECT_NE(B_TRANSLATOR_BITMAP, listed.inputs[0].type);
        EXPECT_EQ(B_TRANSLATOR_BITMAP, listed.inputs[1].type);
        EXPECT_GT(listed.inputs[0].quality, 0.0f);
        EXPECT_STRNE("", listed.inputs[0].name);
        ASSERT_GE(listed.outputCount, 1);
        EXPECT_EQ(B_TRANSLATOR_BITMAP, listed.outputs[0].type);

        const char *name = nullptr, *info = nullptr;
        int32 version = 0;
        ASSERT_EQ(B_OK, BTranslatorRoster::Default()->GetTranslatorInfo(listed.id, &name, &info,
                                                                        &version));
        EXPECT_STRNE("", name);
    }
    EXPECT_EQ(translators.size(), ids.size());

    for (const char* mime : {"image/png", "image/jpeg", "image/bmp"}) {
        const Listed& writer = translators[mime];
        ASSERT_EQ(2, writer.outputCount) << mime;
        EXPECT_STREQ(mime, writer.outputs[1].MIME);
        EXPECT_EQ(B_TRANSLATOR_BITMAP, writer.outputs[1].group);
    }
    EXPECT_EQ(1, translators["image/gif"].outputCount);

    const translation_format* formats;
    int32 count;
    EXPECT_EQ(B_NO_TRANSLATOR,
              BTranslatorRoster::Default()->GetOutputFormats(9999, &formats, &count));
}

void expect_pattern(const BBitmap* bitmap, int tolerance)
{
    ASSERT_NE(nullptr, bitmap);
    ASSERT_EQ(B_RGBA32, bitmap->ColorSpace());
    ASSERT_EQ(fixtures::kWidth, bitmap->PixelWidth());
    ASSERT_EQ(fixtures::kHeight, bitmap->PixelHeight());
    int worst = 0;
    for (int y = 0; y < fixtures::kHeight; y++) {
        const uint8* row = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
        for (int x = 1; x < fixtures::kWidth; x++) {
            uint8 r, g, b, a;
            fixtures::pattern(x, y, &r, &g, &b, &a);
            const uint8* p = row + 4 * x; // blue, green, red, alpha
            worst = std::max({worst, std::abs(p[0] - b), std::abs(p[1] - g), std::abs(p[2] - r)});
        }
    }
    EXPECT_LE(worst, tolerance);
}

struct DecodeCase
{
    const char* kind;
    int tolerance;
};

TEST(RosterTest, DecodesFilesWrittenBySDLImage)
{
    fixtures::TempDir dir;
    for (const DecodeCase& c : {DecodeCase{"png", 0}, {"bmp", 0}, {"jpg", 40}}) {
        SCOPED_TRACE(c.kind);
        std::string path = dir / (std::string("image.") + c.kind);
        if (!fixtures::write_image(path, c.kind))
            GTEST_SKIP() << "SDL2_image cannot write " << c.kind;
        std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
        expect_pattern(bitmap.get(), c.tolerance);
    }
}

TEST(RosterTest, IdentifyNamesTheFormat)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::write_image(dir / "a.png", "png"));
    BFile file((dir / "a.png").c_str(), B_READ_ONLY);
    translator_info info;
    ASSERT_EQ(B_OK, BTranslatorRoster::Default()->Identify(&file, nullptr, &info));
    EXPECT_EQ((uint32)'PNG ', info.type);
    EXPECT_STREQ("image/png", info.MIME);
    EXPECT_EQ(0, file.Position());
    EXPECT_EQ(B_NO_TRANSLATOR,
              BTranslatorRoster::Default()->Identify(&file, nullptr, &info, 0, nullptr, 'GIF '));
}

std::unique_ptr<BBitmap> pattern_bitmap()
{
    auto bitmap = std::make_unique<BBitmap>(
        BRect(0, 0, fixtures::kWidth - 1, fixtures::kHeight - 1), B_RGBA32);
    for (int y = 0; y < fixtures::kHeight; y++) {
        uint8* row = static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
        for (int x = 0; x < fixtures::kWidth; x++)
            fixtures::pattern(x, y, row + 4 * x + 2, row + 4 * x + 1, row + 4 * x, row + 4 * x + 3);
    }
    return bitmap;
}

// The mixer's copy request: a bitmap handed to a stream, written to a file in a format.
TEST(RosterTest, EncodesAndReadsBack)
{
    fixtures::TempDir dir;
    struct Case
    {
        uint32 type;
        const char* name;
        int tolerance;
    };
    for (const Case& c :
         {Case{'PNG ', "out.png", 0}, {'BMP ', "out.bmp", 0}, {'JPEG', "out.jpg", 40}}) {
        SCOPED_TRACE(c.name);
        BBitmapStream stream(pattern_bitmap().release());
        BFile file((dir / c.name).c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        ASSERT_EQ(B_OK, BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file,
                                                                c.type, 0, nullptr));
        file.Unset();
        std::unique_ptr<BBitmap> back(BTranslationUtils::GetBitmapFile((dir / c.name).c_str()));
        expect_pattern(back.get(), c.tolerance);
        if (c.type == 'PNG ') {
            const uint8* corner = static_cast<const uint8*>(back->Bits());
            EXPECT_EQ(128, corner[3]);
        }
    }
}

TEST(RosterTest, TranslatesBetweenFileFormats)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::write_image(dir / "a.bmp", "bmp"));
    BFile source((dir / "a.bmp").c_str(), B_READ_ONLY);
    BMallocIO png;
    ASSERT_EQ(B_OK,
              BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &png, 'PNG '));
    ASSERT_GT(png.BufferLength(), 8u);
    EXPECT_EQ(0, std::memcmp("\x89PNG", png.Buffer(), 4));
    png.Seek(0, SEEK_SET);
    std::unique_ptr<BBitmap> back(BTranslationUtils::GetBitmap(&png));
    expect_pattern(back.get(), 0);

    BBitmapStream stream(pattern_bitmap().release());
    BMallocIO gif;
    EXPECT_EQ(B_NO_TRANSLATOR,
              BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &gif, 'GIF '));
}

} // namespace
