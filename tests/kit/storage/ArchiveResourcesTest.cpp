// The resources that rescomp makes with the application, interface and translation kits:
// an archived bitmap, an empty message and an icon drawn as a pixmap.

#include <AppFileInfo.h>
#include <Bitmap.h>
#include <File.h>
#include <Message.h>
#include <Resources.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

class ArchiveResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fFile.SetTo(std::filesystem::read_symlink("/proc/self/exe").c_str(), B_READ_ONLY);
        ASSERT_EQ(B_OK, fResources.SetTo(&fFile));
    }

    BFile fFile;
    BResources fResources;
};

TEST_F(ArchiveResourcesTest, BitmapArchiveInstantiates)
{
    size_t size = 0;
    const char* data =
        static_cast<const char*>(fResources.LoadResource('BBMP', "Slider Nob", &size));
    ASSERT_NE(nullptr, data);
    ASSERT_GT(size, 4u);
    EXPECT_EQ(0, std::memcmp("1BOF", data, 4));

    BMessage archive;
    ASSERT_EQ(B_OK, archive.Unflatten(data, (ssize_t)size));
    EXPECT_EQ(0u, archive.what);
    std::unique_ptr<BBitmap> bitmap(dynamic_cast<BBitmap*>(BBitmap::Instantiate(&archive)));
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(B_RGBA32, bitmap->ColorSpace());
    ASSERT_EQ(3, bitmap->PixelWidth());
    ASSERT_EQ(2, bitmap->PixelHeight());
    const uint8* top = static_cast<const uint8*>(bitmap->Bits());
    const uint8* bottom = top + bitmap->BytesPerRow();
    // Blue, green, red, alpha.
    EXPECT_EQ(0, std::memcmp("\x00\x00\xFF\xFF", top, 4));
    EXPECT_EQ(0, std::memcmp("\x00\xFF\x00\x80", top + 4, 4));
    EXPECT_EQ(0, std::memcmp("\xFF\x00\x00\xFF", top + 8, 4));
    EXPECT_EQ(0, bottom[4 + 3]);
}

TEST_F(ArchiveResourcesTest, EmptyMessageHasNoFields)
{
    size_t size = 0;
    const char* data = static_cast<const char*>(fResources.LoadResource('MSGG', 2, &size));
    ASSERT_NE(nullptr, data);
    BMessage message;
    ASSERT_EQ(B_OK, message.Unflatten(data, (ssize_t)size));
    EXPECT_EQ(0, message.CountNames(B_ANY_TYPE));
}

TEST_F(ArchiveResourcesTest, SupportedTypesAreAnEmptyMessage)
{
    BAppFileInfo info(&fFile);
    BMessage types('xxxx');
    types.AddInt32("stale", 1);
    ASSERT_EQ(B_OK, info.GetSupportedTypes(&types));
    EXPECT_EQ(0, types.CountNames(B_ANY_TYPE));
    EXPECT_EQ(B_BAD_VALUE, info.GetSupportedTypes((BMessage*)nullptr));
    BAppFileInfo unbound;
    EXPECT_EQ(B_NO_INIT, unbound.GetSupportedTypes(&types));
}

TEST_F(ArchiveResourcesTest, PixmapIconIsCmap8WithTransparentCorners)
{
    size_t size = 0;
    const uint8* icon = static_cast<const uint8*>(fResources.LoadResource('ICON', 102, &size));
    ASSERT_NE(nullptr, icon);
    ASSERT_EQ(1024u, size);
    EXPECT_EQ(B_TRANSPARENT_MAGIC_CMAP8, icon[0]);
    EXPECT_EQ(B_TRANSPARENT_MAGIC_CMAP8, icon[1023]);
    EXPECT_EQ(index_for_color(0, 0, 0), icon[2 * 32 + 3]);
    EXPECT_EQ(index_for_color(255, 255, 255), icon[8 * 32 + 12]);
}

} // namespace
