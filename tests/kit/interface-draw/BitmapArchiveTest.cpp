#include <Bitmap.h>
#include <Message.h>
#include <MessageGeometry.h>

#include "PixelTestUtils.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

// An 18 by 24 B_RGBA32 image like the slider thumb.
std::unique_ptr<BBitmap> MakeThumb()
{
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, 17, 23), B_RGBA32);
    for (int32 y = 0; y < 24; y++) {
        for (int32 x = 0; x < 18; x++)
            SetPixel(*bitmap, x, y, make_color(x * 10, y * 10, 7, x == 0 ? 0 : 255));
    }
    return bitmap;
}

} // namespace

TEST(BitmapArchiveTest, ArchiveHoldsTheFields)
{
    auto thumb = MakeThumb();
    BMessage archive;
    ASSERT_EQ(thumb->Archive(&archive), B_OK);
    const char* className = nullptr;
    EXPECT_EQ(archive.FindString("class", &className), B_OK);
    EXPECT_STREQ(className, "BBitmap");
    BRect frame;
    EXPECT_EQ(FindRect(&archive, "_frame", &frame), B_OK);
    EXPECT_EQ(frame, BRect(0, 0, 17, 23));
    int32 space = 0, rowBytes = 0, flags = -1;
    EXPECT_EQ(archive.FindInt32("_cspace", &space), B_OK);
    EXPECT_EQ(space, 0x2008);
    EXPECT_EQ(archive.FindInt32("_rowbytes", &rowBytes), B_OK);
    EXPECT_EQ(rowBytes, 72);
    EXPECT_EQ(archive.FindInt32("_bmflags", &flags), B_OK);
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(archive.FindData("_data", B_RAW_TYPE, &data, &size), B_OK);
    ASSERT_EQ(size, 1728);
    // Pixel (1, 0) is stored as blue, green, red, alpha.
    const uint8* bytes = static_cast<const uint8*>(data) + 4;
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 10);
    EXPECT_EQ(bytes[3], 255);
}

TEST(BitmapArchiveTest, RoundTripThroughAFlattenedMessage)
{
    auto thumb = MakeThumb();
    BMessage archive;
    ASSERT_EQ(thumb->Archive(&archive), B_OK);
    ssize_t size = archive.FlattenedSize();
    std::vector<char> buffer(size);
    ASSERT_EQ(archive.Flatten(buffer.data(), size), B_OK);
    BMessage restored;
    ASSERT_EQ(restored.Unflatten(buffer.data(), size), B_OK);

    std::unique_ptr<BArchivable> object(BBitmap::Instantiate(&restored));
    BBitmap* copy = dynamic_cast<BBitmap*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Bounds(), thumb->Bounds());
    EXPECT_EQ(copy->ColorSpace(), B_RGBA32);
    ASSERT_EQ(copy->BitsLength(), thumb->BitsLength());
    EXPECT_EQ(memcmp(copy->Bits(), thumb->Bits(), thumb->BitsLength()), 0);
}

struct BrokenArchiveCase
{
    const char* name;
    std::function<void(BMessage*)> breakIt;
};

class BrokenArchiveTest : public testing::TestWithParam<BrokenArchiveCase>
{
};

TEST_P(BrokenArchiveTest, InstantiateReturnsNull)
{
    auto thumb = MakeThumb();
    BMessage archive;
    ASSERT_EQ(thumb->Archive(&archive), B_OK);
    GetParam().breakIt(&archive);
    testing::internal::CaptureStderr();
    std::unique_ptr<BArchivable> object(BBitmap::Instantiate(&archive));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(object, nullptr);
}

void ReplaceInt(BMessage* m, const char* name, int32 value)
{
    m->RemoveName(name);
    m->AddInt32(name, value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenArchiveTest,
    testing::Values(
        BrokenArchiveCase{"no_class", [](BMessage* m) { m->RemoveName("class"); }},
        BrokenArchiveCase{"other_class",
                          [](BMessage* m) {
                              m->RemoveName("class");
                              m->AddString("class", "BView");
                          }},
        BrokenArchiveCase{"no_frame", [](BMessage* m) { m->RemoveName("_frame"); }},
        BrokenArchiveCase{"inverted_frame",
                          [](BMessage* m) { ReplaceRect(m, "_frame", BRect(0, 0, -5, 23)); }},
        BrokenArchiveCase{"absurd_frame",
                          [](BMessage* m) { ReplaceRect(m, "_frame", BRect(0, 0, 1e6f, 1e6f)); }},
        BrokenArchiveCase{"nan_frame",
                          [](BMessage* m) { ReplaceRect(m, "_frame", BRect(0, 0, NAN, 23)); }},
        BrokenArchiveCase{"bad_space", [](BMessage* m) { ReplaceInt(m, "_cspace", 0x7777); }},
        BrokenArchiveCase{"no_space", [](BMessage* m) { m->RemoveName("_cspace"); }},
        BrokenArchiveCase{"no_flags", [](BMessage* m) { m->RemoveName("_bmflags"); }},
        BrokenArchiveCase{"short_rows", [](BMessage* m) { ReplaceInt(m, "_rowbytes", 71); }},
        BrokenArchiveCase{"negative_rows", [](BMessage* m) { ReplaceInt(m, "_rowbytes", -72); }},
        BrokenArchiveCase{"huge_rows", [](BMessage* m) { ReplaceInt(m, "_rowbytes", 0x7FFFFFFF); }},
        BrokenArchiveCase{"no_data", [](BMessage* m) { m->RemoveName("_data"); }},
        BrokenArchiveCase{"short_data",
                          [](BMessage* m) {
                              m->RemoveName("_data");
                              char bytes[1727] = {};
                              m->AddData("_data", B_RAW_TYPE, bytes, sizeof(bytes));
                          }},
        BrokenArchiveCase{"data_of_other_type",
                          [](BMessage* m) {
                              m->RemoveName("_data");
                              char bytes[1728] = {};
                              m->AddData("_data", B_INT8_TYPE, bytes, sizeof(bytes));
                          }}),
    [](const testing::TestParamInfo<BrokenArchiveCase>& info) { return info.param.name; });

TEST(BitmapArchiveTest, NullArchive)
{
    EXPECT_EQ(BBitmap::Instantiate(nullptr), nullptr);
    BBitmap bitmap(BRect(0, 0, 1, 1), B_RGBA32);
    EXPECT_EQ(bitmap.Archive(nullptr), B_BAD_VALUE);
}
