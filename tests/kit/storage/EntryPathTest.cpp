#include "TempDir.h"

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

class EntryPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(fDir.Path().empty());
        // The temporary folder may itself lie behind a link (/tmp on some systems).
        char* real = realpath(fDir.Path().c_str(), nullptr);
        fRoot = real;
        free(real);
        std::ofstream(fRoot + "/file.txt") << "hello";
        ASSERT_EQ(0, symlink("file.txt", (fRoot + "/link").c_str()));
        ASSERT_EQ(0, symlink("missing", (fRoot + "/dangling").c_str()));
        ASSERT_EQ(0, mkdir((fRoot + "/sub").c_str(), 0755));
    }

    TempDir fDir;
    std::string fRoot;
};

TEST_F(EntryPathTest, FinalLinkIsFollowedOnlyWhenTraversing)
{
    BEntry link((fRoot + "/link").c_str(), false);
    ASSERT_EQ(B_OK, link.InitCheck());
    EXPECT_TRUE(link.IsSymLink());
    EXPECT_FALSE(link.IsFile());

    BEntry target((fRoot + "/link").c_str(), true);
    ASSERT_EQ(B_OK, target.InitCheck());
    EXPECT_TRUE(target.IsFile());
    BPath path;
    ASSERT_EQ(B_OK, target.GetPath(&path));
    EXPECT_STREQ((fRoot + "/file.txt").c_str(), path.Path());
    EXPECT_STREQ("file.txt", path.Leaf());
}

TEST_F(EntryPathTest, DanglingLinkExistsButCannotBeTraversed)
{
    BEntry link((fRoot + "/dangling").c_str());
    ASSERT_EQ(B_OK, link.InitCheck());
    EXPECT_TRUE(link.Exists());
    EXPECT_TRUE(link.IsSymLink());

    BEntry followed((fRoot + "/dangling").c_str(), true);
    EXPECT_EQ(B_ENTRY_NOT_FOUND, followed.InitCheck());
    EXPECT_FALSE(followed.Exists());
}

TEST_F(EntryPathTest, MissingLeafIsAnEntryThatDoesNotExist)
{
    BEntry entry((fRoot + "/nothing").c_str());
    ASSERT_EQ(B_OK, entry.InitCheck());
    EXPECT_FALSE(entry.Exists());
    BEntry deeper((fRoot + "/nothing/below").c_str());
    EXPECT_NE(B_OK, deeper.InitCheck());
}

TEST_F(EntryPathTest, RefRoundTripAndParent)
{
    BEntry entry((fRoot + "/sub").c_str());
    entry_ref ref;
    ASSERT_EQ(B_OK, entry.GetRef(&ref));
    EXPECT_STREQ("sub", ref.name);

    BEntry again(&ref);
    EXPECT_EQ(entry, again);
    BEntry parent;
    ASSERT_EQ(B_OK, again.GetParent(&parent));
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(B_OK, parent.GetName(name));
    EXPECT_EQ(fRoot.substr(fRoot.rfind('/') + 1), name);

    BDirectory directory(&ref);
    ASSERT_EQ(B_OK, directory.InitCheck());
    EXPECT_FALSE(directory.IsRootDirectory());
    EXPECT_TRUE(BDirectory("/").IsRootDirectory());
}

TEST_F(EntryPathTest, RemoveDeletesTheEntryNotTheObject)
{
    BEntry entry((fRoot + "/file.txt").c_str());
    ASSERT_EQ(B_OK, entry.Remove());
    EXPECT_EQ(B_OK, entry.InitCheck());
    EXPECT_FALSE(entry.Exists());
}

TEST_F(EntryPathTest, DirectoryContainsAndFindEntry)
{
    BDirectory directory(fRoot.c_str());
    ASSERT_EQ(B_OK, directory.InitCheck());
    EXPECT_TRUE(directory.Contains("file.txt"));
    EXPECT_TRUE(directory.Contains("sub", B_DIRECTORY_NODE));
    EXPECT_FALSE(directory.Contains("sub", B_FILE_NODE));
    EXPECT_TRUE(directory.Contains("link", B_SYMLINK_NODE));
    EXPECT_FALSE(directory.Contains("nothing"));
    EXPECT_FALSE(directory.Contains("/etc/passwd"));

    BEntry entry;
    EXPECT_EQ(B_OK, directory.FindEntry("link", &entry, true));
    EXPECT_TRUE(entry.IsFile());
    EXPECT_EQ(B_ENTRY_NOT_FOUND, directory.FindEntry("nothing", &entry));
    EXPECT_NE(B_OK, entry.InitCheck());
}

struct PathCase
{
    const char* path;
    const char* leaf;
    bool normalize;
    const char* expected; // NULL: SetTo fails
};

TEST(PathTest, SetToTable)
{
    const PathCase cases[] = {
        {"/usr/lib", nullptr, false, "/usr/lib"},
        {"/usr//lib/", nullptr, false, "/usr/lib"},
        {"/usr/./lib", nullptr, false, "/usr/lib"},
        {"/usr", "lib", false, "/usr/lib"},
        {"/usr", "/lib", false, nullptr},
        {"/", nullptr, false, "/"},
        {"/usr/lib/..", nullptr, false, "/usr"},
        {"/usr/../etc", nullptr, true, "/etc"},
        {"/no-such-folder/x/y", nullptr, true, nullptr},
        {"", nullptr, false, nullptr},
    };
    for (const PathCase& c : cases) {
        BPath path(c.path, c.leaf, c.normalize);
        SCOPED_TRACE(c.path);
        if (c.expected == nullptr) {
            EXPECT_NE(B_OK, path.InitCheck());
            EXPECT_EQ(nullptr, path.Path());
        } else {
            ASSERT_EQ(B_OK, path.InitCheck());
            EXPECT_STREQ(c.expected, path.Path());
        }
    }
}

TEST(PathTest, LeafParentAndAppend)
{
    BPath path("/usr/share");
    EXPECT_STREQ("share", path.Leaf());
    BPath parent;
    ASSERT_EQ(B_OK, path.GetParent(&parent));
    EXPECT_STREQ("/usr", parent.Path());
    ASSERT_EQ(B_OK, parent.GetParent(&parent));
    EXPECT_STREQ("/", parent.Path());
    EXPECT_STREQ("", parent.Leaf());
    EXPECT_EQ(B_ENTRY_NOT_FOUND, parent.GetParent(&parent));

    ASSERT_EQ(B_OK, path.Append("icons/hicolor"));
    EXPECT_STREQ("/usr/share/icons/hicolor", path.Path());
    EXPECT_EQ(B_BAD_VALUE, path.Append("/etc"));
}

TEST(PathTest, RelativePathStartsAtTheCurrentFolder)
{
    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    BPath path("some/file");
    ASSERT_EQ(B_OK, path.InitCheck());
    EXPECT_EQ(std::string(cwd == std::string("/") ? "" : cwd) + "/some/file", path.Path());
}

} // namespace
