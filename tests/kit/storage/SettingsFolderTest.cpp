#include "SettingsFiles.h"
#include "TempDir.h"

#include <Errors.h>
#include <SettingsFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

using BPrivate::SettingsFolder;
using namespace settings_files;

namespace {

class SettingsFolderTest : public ::testing::Test
{
protected:
    static void Set(const char* name, const std::optional<std::string>& value)
    {
        ConfigurationScope::Set(name, value);
    }

    ConfigurationScope fConfig;
    TempDir fDir;
};

mode_t permissions(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(SettingsFolderTest, TheFolderComesFromTheVariablesAndNeverFromElsewhere)
{
    std::string xdg = fDir / "xdg";
    std::string home = fDir / "home";
    struct Case
    {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string expected;
    };
    const Case cases[] = {
        {xdg, home, xdg + "/velvane/mixes"},
        {std::nullopt, home, home + "/.config/velvane/mixes"},
        {"relative/xdg", home, home + "/.config/velvane/mixes"},
        {"", home, home + "/.config/velvane/mixes"},
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, "relative/home", ""},
        {"relative/xdg", "", ""},
    };
    for (const Case& c : cases) {
        Set("XDG_CONFIG_HOME", c.xdg);
        Set("HOME", c.home);
        SettingsFolder folder("mixes");
        EXPECT_EQ(folder.Path(), c.expected) << c.xdg.value_or("-") << " " << c.home.value_or("-");
        EXPECT_EQ(folder.InitCheck(), c.expected.empty() ? B_ENTRY_NOT_FOUND : B_OK);
        EXPECT_EQ(folder.PathOf("a.mix"), c.expected.empty() ? "" : c.expected + "/a.mix");
    }
}

// In a process of its own: the line is said once per process.
TEST_F(SettingsFolderTest, WithNowhereToKeepThingsOneLineSaysSoAndNothingIsWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("HOME");
            bool refused = true;
            for (const char* subfolder : {"mixes", (const char*)nullptr, "bindings"}) {
                SettingsFolder folder(subfolder);
                refused = refused && folder.Create() == B_ENTRY_NOT_FOUND &&
                          folder.WriteFile("connections", "x") == B_ENTRY_NOT_FOUND;
            }
            // exit() skips the fixture's cleaning up in this process.
            std::filesystem::remove_all(fConfig.Path());
            std::filesystem::remove_all(fDir.Path());
            exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^Velvane: neither XDG_CONFIG_HOME nor HOME names a folder; nothing is kept between "
        "runs\n$");
}

TEST_F(SettingsFolderTest, FoldersFollowTheUmask)
{
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        std::string home = fDir / ("home-" + std::to_string(mask));
        std::filesystem::create_directory(home);
        std::filesystem::create_directory(home + "/.config");
        Set("XDG_CONFIG_HOME", std::nullopt);
        Set("HOME", home);
        mode_t former = umask(mask);
        status_t status = SettingsFolder("mixes").WriteFile("a.mix", "x");
        umask(former);
        ASSERT_EQ(status, B_OK);
        EXPECT_EQ(permissions(home + "/.config/velvane"), 0777 & ~mask) << mask;
        EXPECT_EQ(permissions(home + "/.config/velvane/mixes"), 0777 & ~mask) << mask;
        EXPECT_EQ(permissions(home + "/.config/velvane/mixes/a.mix"), 0666 & ~mask) << mask;
    }
}

TEST_F(SettingsFolderTest, AMissingConfigurationFolderIsMadePrivate)
{
    Set("XDG_CONFIG_HOME", fDir / "config");
    mode_t former = umask(022);
    status_t status = SettingsFolder().Create();
    umask(former);
    ASSERT_EQ(status, B_OK);
    EXPECT_EQ(permissions(fDir / "config"), mode_t(0700));
    EXPECT_EQ(permissions(fDir / "config/velvane"), mode_t(0755));
}

TEST_F(SettingsFolderTest, WhatIsWrittenIsReadBackWhole)
{
    Set("XDG_CONFIG_HOME", fDir.Path());
    SettingsFolder folder("state");
    ASSERT_EQ(folder.WriteFile("session", "line 1\nline 2\n"), B_OK);
    std::string text, reason;
    EXPECT_EQ(folder.ReadFile("session", 100, &text, &reason), B_OK);
    EXPECT_EQ(text, "line 1\nline 2\n");
    EXPECT_EQ(folder.ReadFile("none", 100, &text, &reason), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(names_in(fDir / "velvane/state"), std::vector<std::string>{"session"});
}

bool former_scheme(const char* name, pid_t* writer)
{
    *writer = 0;
    return strncmp(name, "old-", 4) == 0;
}

TEST_F(SettingsFolderTest, TheFirstUseRemovesWhatKilledRunsLeft)
{
    Set("XDG_CONFIG_HOME", fDir.Path());
    std::string folder = fDir / "velvane/bindings";
    std::filesystem::create_directories(folder);
    std::string gone = std::to_string(gone_process());
    put_file(folder + "/.keys.tmp-" + gone + "-abcdef", 60);
    put_file(folder + "/old-temporary", 60);
    put_file(folder + "/keys", 60);
    SettingsFolder first("bindings", former_scheme);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"keys"});
}

} // namespace
