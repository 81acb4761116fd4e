#include "SettingsFiles.h"

#include <Errors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "TarvoMix.h"
#include "TarvoMixStore.h"

using namespace settings_files;

namespace {

class MixStoreTest : public ::testing::Test
{
protected:
    std::string Mixes() const { return fConfig / "velvane/mixes"; }

    ConfigurationScope fConfig;
};

TarvoMix SampleMix()
{
    TarvoMix mix;
    mix.Set(7, 3, 61);
    return mix;
}

TEST_F(MixStoreTest, WithNoFolderNothingIsSavedAndNothingGoesToTmp)
{
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    std::string name = "probe " + std::to_string(getpid());
    std::string shared = "/tmp/velvane/mixes/" + name + ".mix";
    BString error;
    EXPECT_NE(TarvoMixStore::Save(name.c_str(), SampleMix(), &error), B_OK);
    bool inTmp = std::filesystem::exists(shared);
    std::filesystem::remove(shared);
    EXPECT_FALSE(inTmp) << "a mix was written to the shared " << shared;
    EXPECT_STREQ(error.String(),
                 "there is no folder to keep mixes in (neither XDG_CONFIG_HOME nor HOME is set)");
    EXPECT_STREQ(TarvoMixStore::Directory().String(), "");
    EXPECT_TRUE(TarvoMixStore::Names().empty());
    TarvoMix mix;
    EXPECT_NE(TarvoMixStore::Load(name.c_str(), &mix, &error), B_OK);
}

TEST_F(MixStoreTest, SavedMixesFollowTheUmaskAndALinkedMixStaysLinked)
{
    mode_t former = umask(027);
    BString error;
    status_t status = TarvoMixStore::Save("Verse", SampleMix(), &error);
    umask(former);
    ASSERT_EQ(status, B_OK) << error.String();
    struct stat info;
    ASSERT_EQ(stat(Mixes().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0750));
    ASSERT_EQ(stat((Mixes() + "/Verse.mix").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0640));

    std::string kept = fConfig / "dotfiles-chorus.mix";
    std::ofstream(kept) << "old";
    std::filesystem::create_symlink(kept, Mixes() + "/Chorus.mix");
    ASSERT_EQ(TarvoMixStore::Save("Chorus", SampleMix(), &error), B_OK) << error.String();
    EXPECT_TRUE(std::filesystem::is_symlink(Mixes() + "/Chorus.mix"));
    TarvoMix loaded;
    ASSERT_EQ(TarvoMixStore::LoadFile(kept.c_str(), &loaded, &error), B_OK) << error.String();
    EXPECT_TRUE(loaded.Holds(7, 3));
}

TEST_F(MixStoreTest, TemporariesOfKilledRunsAreRemovedAtStart)
{
    std::filesystem::create_directories(Mixes());
    std::string gone = std::to_string(gone_process());
    put_file(Mixes() + "/.Verse 2.a1B2c3", 60); // before the common writer
    put_file(Mixes() + "/.Verse 2.mix.tmp-" + gone + "-abcdef", 60);
    put_file(Mixes() + "/.Intro.Zz9yY8", 0); // perhaps being written now
    put_file(Mixes() + "/.notes", 3600);     // not a temporary
    put_file(Mixes() + "/Verse 2.mix", 3600, "velvane-mix 1\n");
    std::vector<BString> names = TarvoMixStore::Names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0].String(), "Verse 2");
    EXPECT_EQ(names_in(Mixes()),
              (std::vector<std::string>{".Intro.Zz9yY8", ".notes", "Verse 2.mix"}));
}

TEST_F(MixStoreTest, AFifoDroppedAsAMixIsRefusedWithoutWaiting)
{
    std::string path = fConfig / "pipe.mix";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    TarvoMix mix;
    BString error;
    status_t status = B_OK;
    ASSERT_TRUE(returns_despite_fifo(
        path, [&] { status = TarvoMixStore::LoadFile(path.c_str(), &mix, &error); }));
    EXPECT_NE(status, B_OK);
    EXPECT_EQ(std::string(error.String()), path + ": it is not a regular file");
}

TEST_F(MixStoreTest, NamesArePlainAndNeverHidden)
{
    struct Case
    {
        std::string name;
        bool valid;
    } cases[] = {
        {"Verse 2", true},  {"a.b", true},  {"take_3-final", true}, {std::string(64, 'x'), true},
        {"", false},        {".", false},   {"..", false},          {std::string(65, 'x'), false},
        {".hidden", false}, {"a/b", false}, {"a:b", false},         {"tab\tname", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TarvoMixStore::IsValidName(c.name.c_str()), c.valid) << c.name;

    BString error;
    EXPECT_NE(TarvoMixStore::Save(".hidden", SampleMix(), &error), B_OK);
    EXPECT_FALSE(std::filesystem::exists(Mixes() + "/.hidden.mix"));
    EXPECT_FALSE(TarvoMixStore::Exists(".hidden"));
}

TEST_F(MixStoreTest, ExistsSaysWhetherANameIsTaken)
{
    EXPECT_FALSE(TarvoMixStore::Exists("Verse")) << "no folder yet";
    BString error;
    ASSERT_EQ(TarvoMixStore::Save("Verse", SampleMix(), &error), B_OK) << error.String();
    EXPECT_TRUE(TarvoMixStore::Exists("Verse"));
    EXPECT_FALSE(TarvoMixStore::Exists("Verse 2"));
    std::filesystem::create_symlink(fConfig / "nowhere.mix", Mixes() + "/Gone.mix");
    EXPECT_TRUE(TarvoMixStore::Exists("Gone")) << "a link to nowhere is a name taken";
}

TEST_F(MixStoreTest, SavedMixesAreListedSorted)
{
    // However the folder happens to list its files: names are added until it lists them out
    // of order, so that a listing left in the folder's order could not pass.
    const char* const kNames[] = {"Bridge",  "Chorus", "Alpha", "Delta", "Verse 10",
                                  "Verse 2", "Echo",   "Beta",  "Coda",  "Fade"};
    auto folderOrder = [&] {
        std::vector<std::string> listed;
        for (const auto& entry : std::filesystem::directory_iterator(Mixes()))
            listed.push_back(entry.path().filename().string());
        return listed;
    };
    std::vector<std::string> saved;
    BString error;
    for (const char* name : kNames) {
        ASSERT_EQ(TarvoMixStore::Save(name, SampleMix(), &error), B_OK) << error.String();
        saved.push_back(name);
        std::vector<std::string> listed = folderOrder();
        if (saved.size() >= 3 && !std::is_sorted(listed.begin(), listed.end()))
            break;
    }
    std::vector<std::string> listed = folderOrder();
    ASSERT_FALSE(std::is_sorted(listed.begin(), listed.end()));

    std::vector<std::string> names;
    for (const BString& name : TarvoMixStore::Names())
        names.push_back(name.String());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(names, saved);
}

} // namespace
