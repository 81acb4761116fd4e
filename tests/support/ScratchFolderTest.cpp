#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ScratchFolder.h"

namespace {

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

// A test's folder under /tmp goes with everything in it, however deep.
TEST(ScratchFolderTest, GoesWithEverythingInIt)
{
    std::string path;
    {
        ScratchFolder folder("velvane-scratch-test");
        path = folder.Path();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.rfind("/tmp/velvane-scratch-test-", 0), 0u) << path;
        ASSERT_EQ(mkdir((path + "/config").c_str(), 0700), 0);
        std::ofstream(path + "/config/connections") << "1\tin\tx:y\t\n";
    }
    EXPECT_FALSE(Exists(path)) << path << " was left behind";
}
