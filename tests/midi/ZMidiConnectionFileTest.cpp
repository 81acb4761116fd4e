#include "SettingsFiles.h"

#include <ZMidiConnectionFile.h>
#include <ZMidiConnectionMemory.h>

#include <Errors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using namespace settings_files;

namespace {

class ZMidiConnectionFileTest : public ::testing::Test
{
protected:
    ConfigurationScope fConfig;
};

TEST_F(ZMidiConnectionFileTest, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting)
{
    std::filesystem::create_directory(fConfig / "velvane");
    std::string path = ZMidiConnectionFile::DefaultPath();
    ASSERT_EQ(path, fConfig / "velvane/connections");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    ZRememberedConnections connections;
    std::string reason;
    status_t status = B_ERROR;
    ASSERT_TRUE(returns_despite_fifo(
        path, [&] { status = ZMidiConnectionFile::Read(path, &connections, &reason); }));
    EXPECT_EQ(status, B_BAD_DATA);
    EXPECT_EQ(reason, "it is not a regular file");
}

// In a process of its own, which an alarm ends if the start blocks: the file is read once per
// process, when the first window's memory is made.
TEST_F(ZMidiConnectionFileTest, AFifoInPlaceOfTheFileGivesOneLineAtStart)
{
    std::filesystem::create_directory(fConfig / "velvane");
    std::string path = fConfig / "velvane/connections";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VELVANE_MIDI", "none", 1);
            alarm(20);
            {
                ZMidiConnectionMemory memory(-1, -1);
            }
            std::filesystem::remove_all(fConfig.Path()); // exit() skips the fixture's
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        // The path is another in the child, which makes its own folder.
        "^Velvane: ignoring /[^ ]*/velvane/connections \\(it is not a regular file\\); "
        "connections are not remembered across runs while it is there\n$");
}

TEST_F(ZMidiConnectionFileTest, SixtyThousandEntriesLoadOnceEach)
{
    constexpr int kEntries = 60000;
    constexpr int kRepeated = 1000;
    std::string text = "velvane-connections 1\n";
    for (int i = 0; i < kEntries + kRepeated; i++)
        text += "1\tin\ta:" + std::to_string(i % kEntries) + "\t\n";
    text += "2\tout\ta:0\t\n";
    std::string path = fConfig / "connections";
    std::ofstream(path) << text;
    ASSERT_LT(text.size(), size_t(1 << 20)) << "within the cap on such files";

    ZRememberedConnections connections;
    std::string reason;
    ASSERT_EQ(ZMidiConnectionFile::Read(path, &connections, &reason), B_OK) << reason;
    ASSERT_EQ(connections[1].size(), size_t(kEntries));
    for (int i = 0; i < kEntries; i++)
        ASSERT_EQ(connections[1][i].address, "a:" + std::to_string(i)) << "in the file's order";
    ASSERT_EQ(connections[2].size(), 1u) << "the same port for another window is no repeat";
    EXPECT_FALSE(connections[2][0].input);
}

TEST_F(ZMidiConnectionFileTest, RepeatsAreDroppedAndOnlyExactOnesAre)
{
    ZRememberedConnections connections;
    std::string reason;
    ASSERT_EQ(ZMidiConnectionFile::Parse("velvane-connections 1\n"
                                         "1\tin\ta:1\tKeys\n"
                                         "1\tin\ta:1\tKeys\n"
                                         "1\tout\ta:1\tKeys\n"
                                         "1\tin\ta:1\tPiano\n"
                                         "1\tin\ta:1\tKeys\n",
                                         &connections, &reason),
              B_OK);
    ASSERT_EQ(connections[1].size(), 3u);
    EXPECT_EQ(connections[1][0], (ZRememberedConnection{true, "a:1", "Keys"}));
    EXPECT_EQ(connections[1][1], (ZRememberedConnection{false, "a:1", "Keys"}));
    EXPECT_EQ(connections[1][2], (ZRememberedConnection{true, "a:1", "Piano"}));
}

TEST_F(ZMidiConnectionFileTest, SavingMakesTheFolderAsTheUmaskSays)
{
    mode_t former = umask(022);
    ZRememberedConnections connections;
    connections[1].push_back({true, "keyboard:midi_out", "Keyboard"});
    status_t status = ZMidiConnectionFile::Save(connections);
    umask(former);
    ASSERT_EQ(status, B_OK);
    struct stat info;
    ASSERT_EQ(stat((fConfig / "velvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0755));
    ZRememberedConnections read;
    std::string reason;
    EXPECT_EQ(ZMidiConnectionFile::Read(ZMidiConnectionFile::DefaultPath(), &read, &reason), B_OK);
    EXPECT_EQ(read, connections);
    EXPECT_EQ(names_in(fConfig / "velvane"), std::vector<std::string>{"connections"});
}

TEST_F(ZMidiConnectionFileTest, TemporariesOfKilledRunsAreRemovedAtStart)
{
    std::string folder = fConfig / "velvane";
    std::filesystem::create_directory(folder);
    std::string gone = std::to_string(gone_process());
    std::string alive = std::to_string(getpid());
    put_file(folder + "/connections.new-" + gone, 60);
    put_file(folder + "/.connections.tmp-" + gone + "-abc123", 60);
    put_file(folder + "/connections.new-" + alive, 60);
    put_file(folder + "/connections", 60, "velvane-connections 1\n");
    ZMidiConnectionFile::DefaultPath();
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"connections", "connections.new-" + alive}));
}

} // namespace
