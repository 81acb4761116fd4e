#include "SettingsFiles.h"

#include <Errors.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

} // namespace
