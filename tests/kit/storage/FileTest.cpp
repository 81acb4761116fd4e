#include "SettingsFiles.h"
#include "TempDir.h"

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <MallocIO.h>
#include <MemoryIO.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileTest, OpenModesHaveThePlatformValues)
{
    EXPECT_EQ(0x601u, (uint32)(B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE));
}

// EFBIG has no code of the kit's own: it must not come back as a count of bytes.
TEST(FileTest, AFailedWriteIsNegativeWhateverItsCause)
{
    TempDir dir;
    BFile file((dir / "out").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
    ASSERT_EQ(B_OK, file.InitCheck());
    settings_files::FileSizeLimit full(4);
    EXPECT_EQ(file.Write("more than four bytes", 20), 4) << "as much as there was room for";
    EXPECT_LT(file.Write("x", 1), 0);
    EXPECT_LT(file.WriteAt(10, "x", 1), 0);
}

TEST(FileTest, CreateEraseWriteInAFolder)
{
    TempDir dir;
    std::ofstream(dir / "out.png") << "old content that is longer";
    entry_ref ref;
    ASSERT_EQ(B_OK, get_ref_for_path(dir.Path().c_str(), &ref));
    BDirectory folder(&ref);
    ASSERT_EQ(B_OK, folder.InitCheck());

    BFile file(&folder, "out.png", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    ASSERT_EQ(B_OK, file.InitCheck());
    EXPECT_TRUE(file.IsWritable());
    EXPECT_FALSE(file.IsReadable());
    EXPECT_EQ(3, file.Write("new", 3));
    file.Unset();
    EXPECT_EQ("new", contents(dir / "out.png"));

    BFile created;
    ASSERT_EQ(B_OK, folder.CreateFile("fresh", &created));
    EXPECT_EQ(B_FILE_EXISTS, folder.CreateFile("fresh", &created, true));
}

TEST(FileTest, ReadWriteSeekAndSize)
{
    TempDir dir;
    BFile file((dir / "data").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(B_OK, file.InitCheck());
    EXPECT_EQ(5, file.WriteAt(10, "hello", 5));
    off_t size = 0;
    ASSERT_EQ(B_OK, file.GetSize(&size));
    EXPECT_EQ(15, size);
    char buffer[8] = {};
    EXPECT_EQ(10, file.Seek(10, SEEK_SET));
    EXPECT_EQ(5, file.Read(buffer, 5));
    EXPECT_STREQ("hello", buffer);
    EXPECT_EQ(15, file.Position());
    EXPECT_EQ(0, file.Read(buffer, 5));
    ASSERT_EQ(B_OK, file.SetSize(3));
    ASSERT_EQ(B_OK, file.GetSize(&size));
    EXPECT_EQ(3, size);
}

TEST(FileTest, RefusesFoldersMissingFilesAndExistingOnes)
{
    TempDir dir;
    EXPECT_EQ(B_IS_A_DIRECTORY, BFile(dir.Path().c_str(), B_READ_ONLY).InitCheck());
    EXPECT_EQ(B_ENTRY_NOT_FOUND, BFile((dir / "none").c_str(), B_READ_ONLY).InitCheck());
    std::ofstream(dir / "there") << "x";
    EXPECT_EQ(B_FILE_EXISTS,
              BFile((dir / "there").c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS)
                  .InitCheck());
    BFile unset;
    char byte;
    EXPECT_EQ(B_NO_INIT, unset.Read(&byte, 1));
}

TEST(FileTest, NamedPipeDoesNotBlockTheOpen)
{
    TempDir dir;
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    BFile file((dir / "fifo").c_str(), B_READ_ONLY);
    // Opening returns at once; reading a pipe without a writer ends at once too.
    ASSERT_EQ(B_OK, file.InitCheck());
    char byte;
    EXPECT_EQ(0, file.Read(&byte, 1));
}

TEST(DataIOTest, MallocIOGrowsAndZeroFillsGaps)
{
    BMallocIO io;
    EXPECT_EQ(3, io.WriteAt(4, "abc", 3));
    ASSERT_EQ(7u, io.BufferLength());
    EXPECT_EQ(0, std::memcmp("\0\0\0\0abc", io.Buffer(), 7));
    io.Seek(0, SEEK_END);
    EXPECT_EQ(1, io.Write("d", 1));
    off_t size;
    ASSERT_EQ(B_OK, io.GetSize(&size));
    EXPECT_EQ(8, size);
    char buffer[4] = {};
    io.Seek(-4, SEEK_END);
    EXPECT_EQ(4, io.Read(buffer, 4));
    EXPECT_EQ(0, std::memcmp("abcd", buffer, 4));
    EXPECT_EQ(B_BAD_VALUE, io.Seek(-100, SEEK_CUR));
}

TEST(DataIOTest, MemoryIOStaysWithinItsBuffer)
{
    char storage[4] = {'w', 'x', 'y', 'z'};
    BMemoryIO io(storage, sizeof(storage));
    EXPECT_EQ(2, io.WriteAt(2, "ABCD", 4));
    EXPECT_EQ(0, std::memcmp("wxAB", storage, 4));
    EXPECT_EQ(0, io.WriteAt(4, "E", 1));

    const char text[] = "read only";
    BMemoryIO readOnly(static_cast<const void*>(text), 4);
    char buffer[8] = {};
    EXPECT_EQ(4, readOnly.ReadAt(0, buffer, 8));
    EXPECT_EQ(B_NOT_ALLOWED, readOnly.WriteAt(0, "x", 1));
}

} // namespace
