#include "TempDir.h"

#include "ChildProcess.h"

#include <AppFileInfo.h>
#include <Bitmap.h>
#include <ElfSection.h>
#include <File.h>
#include <ResourceFormat.h>
#include <Resources.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

std::string self_path()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

TEST(ResourcesTest, ReadsItsOwnExecutableByIdAndName)
{
    BFile file(self_path().c_str(), B_READ_ONLY);
    BResources resources;
    ASSERT_EQ(B_OK, resources.SetTo(&file));
    EXPECT_EQ(12, resources.CountResources());

    size_t size = 0;
    const void* data = resources.LoadResource('RAWT', 7, &size);
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(3u, size);
    EXPECT_EQ(0, std::memcmp("\x01\x02\x03", data, 3));
    EXPECT_EQ(data, resources.LoadResource('RAWT', "seven", &size));

    data = resources.LoadResource('RAWT', 8, &size);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ("payload from a file\n", std::string((const char*)data, size));

    data = resources.LoadResource('CSTR', "quoted # name", &size);
    ASSERT_NE(nullptr, data);
    EXPECT_STREQ("with \"quotes\"\tand a tab", (const char*)data);
    int32 id = 0;
    ASSERT_TRUE(resources.GetResourceInfo('CSTR', "quoted # name", &id, &size));
    EXPECT_EQ(-3, id);

    EXPECT_EQ(nullptr, resources.LoadResource('RAWT', 9, &size));
    EXPECT_EQ(nullptr, resources.LoadResource('XXXX', "seven", &size));
    EXPECT_FALSE(resources.HasResource('RAWT', "eight"));
}

TEST(ResourcesTest, AppFileInfoOfItsOwnExecutable)
{
    BFile file(self_path().c_str(), B_READ_ONLY);
    BAppFileInfo info(&file);
    ASSERT_EQ(B_OK, info.InitCheck());
    char signature[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(B_OK, info.GetSignature(signature));
    EXPECT_STREQ("application/x-vnd.velvane-storage-test", signature);
    uint32 flags = 0;
    ASSERT_EQ(B_OK, info.GetAppFlags(&flags));
    EXPECT_EQ(B_MULTIPLE_LAUNCH, flags);
    version_info version;
    ASSERT_EQ(B_OK, info.GetVersionInfo(&version, B_SYSTEM_VERSION_KIND));
    EXPECT_EQ(0u, version.major);
    EXPECT_STREQ("", version.long_info);
    const void* types = nullptr;
    size_t length = 0;
    ASSERT_EQ(B_OK, info.GetSupportedTypesData(&types, &length));
    ASSERT_GT(length, 4u);
    EXPECT_EQ(0, std::memcmp("1BOF", types, 4));

    BBitmap large(BRect(0, 0, 31, 31), B_CMAP8);
    std::memset(large.Bits(), 0x55, large.BitsLength());
    ASSERT_EQ(B_OK, info.GetIcon(&large, B_LARGE_ICON));
    EXPECT_EQ(0, static_cast<uint8*>(large.Bits())[0]);
    BBitmap mini(BRect(0, 0, 15, 15), B_CMAP8);
    EXPECT_EQ(B_OK, info.GetIcon(&mini, B_MINI_ICON));
    EXPECT_EQ(B_BAD_VALUE, info.GetIcon(&mini, B_LARGE_ICON));
}

TEST(ResourcesTest, UnboundAppFileInfoHasNothing)
{
    BAppFileInfo info;
    char signature[B_MIME_TYPE_LENGTH];
    uint32 flags;
    BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
    EXPECT_EQ(B_NO_INIT, info.InitCheck());
    EXPECT_EQ(B_NO_INIT, info.GetSignature(signature));
    EXPECT_EQ(B_NO_INIT, info.GetAppFlags(&flags));
    EXPECT_EQ(B_NO_INIT, info.GetIcon(&icon, B_LARGE_ICON));
}

class DamagedExecutableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fCopy = fDir / "copy";
        std::filesystem::copy_file(self_path(), fCopy);
        BFile file(fCopy.c_str(), B_READ_ONLY);
        ASSERT_EQ(B_OK, BPrivate::find_elf_section(&file, BPrivate::kResourceSectionName, &fOffset,
                                                   &fSize));
    }

    status_t Patch(off_t at, const void* bytes, size_t length)
    {
        BFile file(fCopy.c_str(), B_READ_WRITE);
        file.WriteAt(at, bytes, length);
        file.Unset();
        BFile reopened(fCopy.c_str(), B_READ_ONLY);
        return BResources(&reopened).InitCheck();
    }

    TempDir fDir;
    std::string fCopy;
    off_t fOffset = 0;
    size_t fSize = 0;
};

TEST_F(DamagedExecutableTest, HugeCountIsRejected)
{
    const uint8 count[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(B_BAD_DATA, Patch(fOffset + 8, count, 4));
}

TEST_F(DamagedExecutableTest, DataLengthPastTheSectionIsRejected)
{
    const uint8 length[4] = {0x00, 0x10, 0x00, 0x00};
    EXPECT_EQ(B_BAD_DATA, Patch(fOffset + 12 + 12, length, 4));
}

TEST_F(DamagedExecutableTest, WrongMagicIsRejected)
{
    EXPECT_EQ(B_BAD_DATA, Patch(fOffset, "XRSC", 4));
}

TEST_F(DamagedExecutableTest, TruncatedFileIsRejected)
{
    std::filesystem::resize_file(fCopy, (uintmax_t)fOffset + fSize / 2);
    BFile file(fCopy.c_str(), B_READ_ONLY);
    EXPECT_EQ(B_BAD_DATA, BResources(&file).InitCheck());
}

TEST(ResourcesTest, OtherFiles)
{
    TempDir dir;
    std::ofstream(dir / "text") << "not an executable";
    BFile text((dir / "text").c_str(), B_READ_ONLY);
    EXPECT_EQ(B_BAD_DATA, BResources(&text).InitCheck());

    std::ofstream(dir / "empty");
    BFile empty((dir / "empty").c_str(), B_READ_ONLY);
    BResources nothing(&empty);
    EXPECT_EQ(B_OK, nothing.InitCheck());
    EXPECT_EQ(0, nothing.CountResources());

    std::ofstream(dir / "elf") << "\x7f"
                                  "ELF and then nothing that makes sense";
    BFile elf((dir / "elf").c_str(), B_READ_ONLY);
    EXPECT_EQ(B_BAD_DATA, BResources(&elf).InitCheck());

    BFile shell("/bin/sh", B_READ_ONLY);
    BResources none(&shell);
    EXPECT_EQ(B_OK, none.InitCheck());
    EXPECT_EQ(0, none.CountResources());

    EXPECT_EQ(B_BAD_VALUE, BResources(nullptr).InitCheck());
    BFile closed;
    EXPECT_EQ(B_NO_INIT, BResources(&closed).InitCheck());
}

TEST(ResourcesTest, BlobRoundTripAndDamage)
{
    std::vector<BPrivate::ResourceEntry> entries(2);
    entries[0] = {'TEST', 1, "one", {1, 2, 3}};
    entries[1] = {'TEST', 2, "", {}};
    std::vector<uint8> blob = BPrivate::build_resource_blob(entries);
    std::vector<BPrivate::ResourceEntry> parsed;
    ASSERT_EQ(B_OK, BPrivate::parse_resource_blob(blob.data(), blob.size(), &parsed));
    ASSERT_EQ(2u, parsed.size());
    EXPECT_EQ("one", parsed[0].name);
    EXPECT_EQ(3u, parsed[0].data.size());

    for (size_t cut = 0; cut < blob.size(); cut++)
        EXPECT_EQ(B_BAD_DATA, BPrivate::parse_resource_blob(blob.data(), cut, &parsed)) << cut;
    std::vector<uint8> longer = blob;
    longer.push_back(0);
    EXPECT_EQ(B_BAD_DATA, BPrivate::parse_resource_blob(longer.data(), longer.size(), &parsed));
    std::vector<uint8> nul = blob;
    nul[12 + 16 + 1] = 0; // inside the name "one"
    EXPECT_EQ(B_BAD_DATA, BPrivate::parse_resource_blob(nul.data(), nul.size(), &parsed));
    EXPECT_TRUE(parsed.empty());
}

TEST(ResourcesTest, AddAndRemoveInMemory)
{
    BFile shell("/bin/sh", B_READ_ONLY);
    BResources resources(&shell, true);
    ASSERT_EQ(B_OK, resources.AddResource('TEST', 1, "abc", 3, "name"));
    ASSERT_EQ(B_OK, resources.AddResource('TEST', 1, "de", 2, "name"));
    size_t size = 0;
    const void* data = resources.LoadResource('TEST', "name", &size);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(2u, size);
    EXPECT_EQ(B_OK, resources.RemoveResource('TEST', 1));
    EXPECT_FALSE(resources.HasResource('TEST', 1));
}

struct BadManifest
{
    const char* text;
    const char* message;
};

TEST(RescompTest, BadManifestsFailWithTheirLine)
{
    const BadManifest cases[] = {
        {"'MIM' 1 \"x\" string \"y\"\n", ":1: the type must be"},
        {"'MIMS' one \"x\" string \"y\"\n", ":1: the id must be"},
        {"'MIMS' 1 x string \"y\"\n", ":1: the name must be"},
        {"\n'MIMS' 1 \"x\" strung \"y\"\n", ":2: unknown kind strung"},
        {"'MIMS' 1 \"x\" int32 9999999999\n", ":1: bad int32"},
        {"'MIMS' 1 \"x\" hex 1G\n", ":1: bad hex byte"},
        {"'MIMS' 1 \"x\" file missing.bin\n", "missing.bin: cannot open"},
        {"'A   ' 1 \"x\" zero 1\n'A   ' 1 \"y\" zero 1\n", ":2: a resource of this type"},
        {"'MIMS' 1 \"unterminated\n", ":1: unterminated quote"},
    };
    TempDir dir;
    for (const BadManifest& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(dir / "m.rsrc") << c.text;
        std::string command = std::string(RESCOMP_PATH) + " -o " + (dir / "out") + " " +
                              (dir / "m.rsrc") + " 2> " + (dir / "err");
        int status = 0;
        ChildProcess::Shell(command, 15000, &status);
        EXPECT_NE(0, status);
        std::ifstream err(dir / "err");
        std::string message((std::istreambuf_iterator<char>(err)),
                            std::istreambuf_iterator<char>());
        EXPECT_NE(std::string::npos, message.find(c.message)) << message;
    }
}

} // namespace
