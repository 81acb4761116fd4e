#include "SettingsFiles.h"
#include "TempDir.h"

#include <Errors.h>
#include <FileContents.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using BPrivate::read_file_contents;
using namespace settings_files;

namespace {

TEST(FileContentsTest, OnlyASmallRegularFileIsRead)
{
    TempDir dir;
    std::ofstream(dir / "file") << "velvane-connections 1\n";
    std::ofstream(dir / "large") << std::string(101, 'x');
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "file", dir / "link");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");

    struct Case
    {
        std::string path;
        status_t status;
        const char* reason;
    };
    const Case cases[] = {
        {dir / "file", B_OK, ""},
        {dir / "link", B_OK, ""}, // a dotfiles user's link
        {dir / "missing", B_ENTRY_NOT_FOUND, "there is none"},
        {dir / "large", B_BAD_DATA, "it is larger than any such file"},
        {dir / "folder", B_BAD_TYPE, "it is not a regular file"},
        {dir / "fifo", B_BAD_TYPE, "it is not a regular file"},
        {dir / "link-to-fifo", B_BAD_TYPE, "it is not a regular file"},
        {"/dev/null", B_BAD_TYPE, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        std::string text = "unchanged";
        std::string reason;
        status_t status = B_ERROR;
        ASSERT_TRUE(returns_despite_fifo(
            dir / "fifo",
            [&] { status = read_file_contents(c.path.c_str(), 100, &text, &reason); }))
            << c.path << " blocked";
        EXPECT_EQ(status, c.status) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_EQ(text, c.status == B_OK ? "velvane-connections 1\n" : "unchanged") << c.path;
    }
}

TEST(FileContentsTest, AFileOfExactlyTheLimitIsRead)
{
    TempDir dir;
    std::ofstream(dir / "file") << std::string(100, 'x');
    std::string text, reason;
    EXPECT_EQ(read_file_contents((dir / "file").c_str(), 100, &text, &reason), B_OK);
    EXPECT_EQ(text.size(), 100u);
}

} // namespace
