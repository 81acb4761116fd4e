#include "SettingsFiles.h"

#include <Errors.h>

#include <gtest/gtest.h>

#include "TarvoBindingTable.h"

using namespace settings_files;

namespace {

const char kHeader[] = "velvane-bindings 1\n";

TarvoBinding Bound(TarvoBinding::Kind kind, uint8 channel, uint8 number,
                   TarvoBinding::Target target, uint8 strip)
{
    TarvoBinding binding;
    binding.kind = kind;
    binding.channel = channel;
    binding.number = number;
    binding.target = target;
    binding.strip = strip;
    return binding;
}

TEST(BindingFileTest, EachKindOfControlReadsAsWrittenAndAsListed)
{
    struct Case
    {
        const char* line;
        TarvoBinding binding;
        const char* listed;
    };
    const Case cases[] = {
        {"1 cc 1 7 fader 3", Bound(TarvoBinding::kController, 0, 7, TarvoBinding::kFader, 2),
         "CC 7, channel 1 \u2192 fader 3"},
        {"1 cc14 16 31 master",
         Bound(TarvoBinding::kController14, 15, 31, TarvoBinding::kMaster, 0),
         "CC 31/63, channel 16 \u2192 master"},
        {"1 note 10 36 mute 16", Bound(TarvoBinding::kNote, 9, 36, TarvoBinding::kMute, 15),
         "Note 36, channel 10 \u2192 mute 16"},
        {"1 cc 2 64 mute 1", Bound(TarvoBinding::kController, 1, 64, TarvoBinding::kMute, 0),
         "CC 64, channel 2 \u2192 mute 1"},
    };
    for (const Case& c : cases) {
        TarvoBindingTable table;
        int32 damaged = -1;
        std::string reason;
        ASSERT_EQ(TarvoBindingFile::Parse(std::string(kHeader) + c.line + "\n", &table, &damaged,
                                          &reason),
                  B_OK)
            << c.line;
        EXPECT_EQ(damaged, 0) << reason;
        ASSERT_EQ(table[1].size(), 1u) << c.line;
        EXPECT_EQ(table[1][0], c.binding) << c.line;
        EXPECT_EQ(table[1][0].Describe(), c.listed);
        std::string text = TarvoBindingFile::Format(table);
        EXPECT_NE(text.find(std::string("\n") + kHeader + c.line + "\n"), std::string::npos)
            << text;
    }
}

TEST(BindingFileTest, DamagedLinesAreLeftOutAndTheRestIsRead)
{
    std::string text = std::string("# a comment\n\n") + kHeader +
                       "1 cc 1 7 fader 3\n"
                       "1 cc 17 7 fader 3\n"   // channel
                       "1 cc14 1 32 fader 1\n" // no pair above 31
                       "1 note 1 60 fader 2\n" // a note moves no fader
                       "0 cc 1 8 fader 1\n"    // window
                       "1 cc 1 128 fader 1\n"  // number
                       "1 cc 1 9 fader 17\n"   // strip
                       "1 cc 1 10 master 2\n"  // the master has no strip
                       "1 knob 1 11 fader 1\n" // kind
                       "1 cc 01 12 fader 1\n"  // not spelt one way
                       "2 note 1 60 mute 2\n"
                       "1 cc 1 7 fader 4\n"; // the same control again: the later wins
    TarvoBindingTable table;
    int32 damaged = 0;
    std::string reason;
    ASSERT_EQ(TarvoBindingFile::Parse(text, &table, &damaged, &reason), B_OK);
    EXPECT_EQ(damaged, 9);
    EXPECT_EQ(reason, "line 5: the channel is not 1..16");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1], std::vector<TarvoBinding>{
                            Bound(TarvoBinding::kController, 0, 7, TarvoBinding::kFader, 3)});
    EXPECT_EQ(table[2],
              std::vector<TarvoBinding>{Bound(TarvoBinding::kNote, 0, 60, TarvoBinding::kMute, 1)});
}

TEST(BindingFileTest, AnotherFileIsNoTableOfBindings)
{
    for (const char* text :
         {"", "# only a comment\n", "velvane-bindings 2\n1 cc 1 7 master\n", "velvane-mix 1\n"}) {
        TarvoBindingTable table = {{1, {TarvoBinding()}}};
        int32 damaged = 0;
        std::string reason;
        EXPECT_EQ(TarvoBindingFile::Parse(text, &table, &damaged, &reason), B_BAD_DATA) << text;
        EXPECT_EQ(reason, "it is not a file of control bindings");
        EXPECT_EQ(table.size(), 1u) << "the table was changed";
    }
}

TEST(BindingFileTest, SavedInTheSettingsFolderAndReadBackBounded)
{
    ConfigurationScope config;
    TarvoBindingTable table;
    int32 damaged = 0;
    std::string reason;
    ASSERT_EQ(TarvoBindingFile::Load(&table, &damaged, &reason), B_OK) << "no file: no bindings";
    EXPECT_TRUE(table.empty());

    table[1] = {Bound(TarvoBinding::kController14, 0, 1, TarvoBinding::kFader, 0)};
    table[3] = {Bound(TarvoBinding::kNote, 2, 40, TarvoBinding::kMute, 7)};
    ASSERT_EQ(TarvoBindingFile::Save(table), B_OK);
    std::ifstream file(config / "velvane/bindings");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(std::string(kHeader) + "1 cc14 1 1 fader 1\n3 note 3 40 mute 8\n"),
              std::string::npos)
        << text;
    TarvoBindingTable read;
    ASSERT_EQ(TarvoBindingFile::Load(&read, &damaged, &reason), B_OK) << reason;
    EXPECT_EQ(read, table);

    std::ofstream(config / "velvane/bindings") << kHeader << std::string(300 * 1024, '#');
    EXPECT_EQ(TarvoBindingFile::Load(&read, &damaged, &reason), B_BAD_DATA);
    EXPECT_FALSE(reason.empty());
}

} // namespace
