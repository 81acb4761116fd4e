#include "TempDir.h"

#include <File.h>
#include <NodeInfo.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

// The temporary folder (often tmpfs) and the build folder (often ext4): either may lack
// user extended attributes, which must give a status, never a crash.
std::vector<std::string> parents()
{
    char cwd[PATH_MAX];
    std::vector<std::string> list{std::filesystem::temp_directory_path().string()};
    if (getcwd(cwd, sizeof(cwd)) != nullptr)
        list.push_back(cwd);
    return list;
}

TEST(NodeInfoTest, TypeRoundTripOrUnsupported)
{
    for (const std::string& parent : parents()) {
        SCOPED_TRACE(parent);
        TempDir dir(parent);
        ASSERT_FALSE(dir.Path().empty());
        BFile file((dir / "picture.png").c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        ASSERT_EQ(B_OK, file.InitCheck());
        BNodeInfo info(&file);
        ASSERT_EQ(B_OK, info.InitCheck());

        status_t status = info.SetType("image/png");
        char type[B_MIME_TYPE_LENGTH] = {};
        if (status != B_OK) {
            EXPECT_TRUE(status == B_UNSUPPORTED || status == B_NOT_ALLOWED ||
                        status == B_PERMISSION_DENIED)
                << strerror(status);
            EXPECT_NE(B_OK, info.GetType(type));
            continue;
        }
        ASSERT_EQ(B_OK, info.GetType(type));
        EXPECT_STREQ("image/png", type);
        char raw[32] = {};
        EXPECT_EQ(9, file.ReadAttr("mime_type", B_MIME_STRING_TYPE, 0, raw, sizeof(raw)));
        EXPECT_STREQ("image/png", raw);

        EXPECT_EQ(B_OK, info.SetType(nullptr));
        EXPECT_EQ(B_ENTRY_NOT_FOUND, info.GetType(type));
    }
}

TEST(NodeInfoTest, RefusesBadTypesAndUnboundObjects)
{
    TempDir dir;
    BFile file((dir / "f").c_str(), B_READ_WRITE | B_CREATE_FILE);
    BNodeInfo info(&file);
    EXPECT_EQ(B_BAD_VALUE, info.SetType("not a type"));
    BNodeInfo unbound;
    char type[B_MIME_TYPE_LENGTH];
    EXPECT_EQ(B_NO_INIT, unbound.GetType(type));
    EXPECT_EQ(B_NO_INIT, unbound.SetType("text/plain"));
    BFile closed;
    EXPECT_NE(B_OK, BNodeInfo(&closed).InitCheck());
}

TEST(NodeInfoTest, MissingAttributeIsNotFound)
{
    TempDir dir;
    BFile file((dir / "f").c_str(), B_READ_WRITE | B_CREATE_FILE);
    char buffer[4];
    ssize_t result = file.ReadAttr("nothing", B_RAW_TYPE, 0, buffer, sizeof(buffer));
    EXPECT_TRUE(result == B_ENTRY_NOT_FOUND || result == B_UNSUPPORTED);
}

} // namespace
