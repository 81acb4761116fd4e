#include "SettingsFiles.h"
#include "TempDir.h"

#include <AtomicFileWriter.h>
#include <Errors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

using BPrivate::AtomicFileWriter;
using namespace settings_files;

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t permissions(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : fFormer(umask(mask)) {}
    ~UmaskScope() { umask(fFormer); }

private:
    mode_t fFormer;
};

TEST(AtomicFileWriterTest, TheTargetChangesOnlyAtCommit)
{
    TempDir dir;
    std::string target = dir / "mix";
    std::ofstream(target) << "old";
    {
        AtomicFileWriter writer(target.c_str());
        ASSERT_EQ(writer.InitCheck(), B_OK);
        EXPECT_EQ(writer.Write("new, and longer", 15), 15);
        EXPECT_EQ(contents(target), "old");
        EXPECT_EQ(names_in(dir.Path()).size(), 2u) << "the temporary sits beside the target";
        EXPECT_EQ(writer.Commit(), B_OK);
    }
    EXPECT_EQ(contents(target), "new, and longer");
    EXPECT_EQ(names_in(dir.Path()), std::vector<std::string>{"mix"});
}

TEST(AtomicFileWriterTest, AWriterNotCommittedLeavesEverythingAsItWas)
{
    TempDir dir;
    std::ofstream(dir / "kept") << "precious";
    for (const char* leaf : {"kept", "new"}) {
        {
            AtomicFileWriter writer((dir / leaf).c_str());
            ASSERT_EQ(writer.InitCheck(), B_OK);
            writer.Write("half", 4);
        }
        AtomicFileWriter cancelled((dir / leaf).c_str());
        cancelled.Write("half", 4);
        cancelled.Cancel();
        EXPECT_EQ(cancelled.Commit(), B_NO_INIT) << "nothing to commit after a cancel";
    }
    EXPECT_EQ(names_in(dir.Path()), std::vector<std::string>{"kept"});
    EXPECT_EQ(contents(dir / "kept"), "precious");
}

// A full disk, as the file size limit makes one: every write past it fails with EFBIG.
TEST(AtomicFileWriterTest, AFailedWriteFailsTheCommitAndLeavesTheTargetAsItWas)
{
    TempDir dir;
    std::ofstream(dir / "mix") << "old";
    ssize_t written, after;
    status_t committed;
    {
        FileSizeLimit full(4);
        AtomicFileWriter writer((dir / "mix").c_str());
        written = writer.Write("more than four bytes", 20);
        after = writer.Write("x", 1);
        committed = writer.Commit();
    }
    EXPECT_LT(written, 0);
    EXPECT_LT(after, 0) << "a writer that failed once stays failed";
    EXPECT_NE(committed, B_OK);
    EXPECT_EQ(contents(dir / "mix"), "old");
    EXPECT_EQ(names_in(dir.Path()), std::vector<std::string>{"mix"});
}

TEST(AtomicFileWriterTest, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsPermissions)
{
    TempDir dir;
    UmaskScope mask(027);
    ASSERT_EQ(AtomicFileWriter::WriteFile((dir / "fresh").c_str(), "x", 1), B_OK);
    EXPECT_EQ(permissions(dir / "fresh"), mode_t(0640));
    std::ofstream(dir / "private") << "old";
    chmod((dir / "private").c_str(), 0600);
    ASSERT_EQ(AtomicFileWriter::WriteFile((dir / "private").c_str(), "new", 3), B_OK);
    EXPECT_EQ(permissions(dir / "private"), mode_t(0600));
}

TEST(AtomicFileWriterTest, ALinkIsReplacedUnlessAskedToBeFollowed)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "dotfiles");
    std::ofstream(dir / "dotfiles/connections") << "old";
    std::filesystem::create_symlink(dir / "dotfiles/connections", dir / "followed");
    std::filesystem::create_symlink("dotfiles/connections", dir / "replaced");
    std::filesystem::create_symlink(dir / "dotfiles/not-yet", dir / "dangling");

    ASSERT_EQ(AtomicFileWriter::WriteFile((dir / "followed").c_str(), "a", 1,
                                          AtomicFileWriter::kFollowLink),
              B_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "followed"));
    EXPECT_EQ(contents(dir / "dotfiles/connections"), "a");

    ASSERT_EQ(AtomicFileWriter::WriteFile((dir / "dangling").c_str(), "b", 1,
                                          AtomicFileWriter::kFollowLink),
              B_OK);
    EXPECT_EQ(contents(dir / "dotfiles/not-yet"), "b");

    ASSERT_EQ(AtomicFileWriter::WriteFile((dir / "replaced").c_str(), "c", 1), B_OK);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "replaced"));
    EXPECT_EQ(contents(dir / "replaced"), "c");
    EXPECT_EQ(contents(dir / "dotfiles/connections"), "a") << "written through the link";
    EXPECT_EQ(names_in(dir / "dotfiles"), (std::vector<std::string>{"connections", "not-yet"}));
}

TEST(AtomicFileWriterTest, AFolderInTheWayOrAMissingFolderFailsAndLeavesNothing)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    std::ofstream(dir / "folder/inside") << "kept";
    EXPECT_NE(AtomicFileWriter::WriteFile((dir / "folder").c_str(), "x", 1), B_OK);
    EXPECT_NE(AtomicFileWriter::WriteFile((dir / "missing/file").c_str(), "x", 1), B_OK);
    EXPECT_EQ(names_in(dir.Path()), std::vector<std::string>{"folder"});
    EXPECT_EQ(names_in(dir / "folder"), std::vector<std::string>{"inside"});
}

TEST(AtomicFileWriterTest, ItsTemporariesNameTheirWriter)
{
    TempDir dir;
    AtomicFileWriter writer((dir / "connections").c_str());
    std::vector<std::string> names = names_in(dir.Path());
    ASSERT_EQ(names.size(), 1u);
    pid_t process = 0;
    EXPECT_TRUE(AtomicFileWriter::IsTemporaryName(names[0].c_str(), &process)) << names[0];
    EXPECT_EQ(process, getpid());
    for (const char* other :
         {"connections", ".connections", ".a.tmp-12-abcde", ".a.tmp--abcdef", ".a.tmp-0-abcdef",
          ".tmp-12-abcdef", "a.tmp-12-abcdef", ".a.tmp-12-abc/ef", ".a.tmp-1x-abcdef"})
        EXPECT_FALSE(AtomicFileWriter::IsTemporaryName(other, &process)) << other;
}

TEST(AtomicFileWriterTest, OnlyTemporariesNoWriterCanFinishAreRemoved)
{
    TempDir dir;
    std::string gone = std::to_string(gone_process());
    std::string alive = std::to_string(getpid());
    struct Case
    {
        std::string name;
        int age;
        bool removed;
    };
    const Case cases[] = {
        {".mix.tmp-" + gone + "-a1b2c3", 60, true},    // its writer was killed
        {".mix.tmp-" + gone + "-d4e5f6", 0, false},    // just made: maybe by another PID space
        {".mix.tmp-" + alive + "-g7h8i9", 60, false},  // its writer is still at it
        {".mix.tmp-" + alive + "-j0k1l2", 7200, true}, // an hour quiet: the number was reused
        {".mix.tmp-" + gone + "-abc", 7200, false},    // not one of ours
        {"connections", 7200, false},
        {".hidden", 7200, false},
    };
    for (const Case& c : cases)
        put_file(dir / c.name, c.age);
    std::filesystem::create_directory(dir / (".d.tmp-" + gone + "-abcdef"));

    std::vector<std::string> expected = {".d.tmp-" + gone + "-abcdef"};
    for (const Case& c : cases) {
        if (!c.removed)
            expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(AtomicFileWriter::RemoveStaleTemporaries(dir.Path().c_str()), 2);
    EXPECT_EQ(names_in(dir.Path()), expected);
}

} // namespace
