#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "TarvoMix.h"

using Events = std::vector<std::string>;

namespace {

TarvoMix SampleMix()
{
    TarvoMix mix;
    mix.fController = 10;
    mix.fMaster = 90;
    mix.fMuted[2] = mix.fMuted[15] = true;
    mix.Set(7, 0, 100);
    mix.Set(7, 15, 0);
    mix.Set(91, 4, 40);
    return mix;
}

bool SameMix(const TarvoMix& a, const TarvoMix& b)
{
    return a.fController == b.fController && a.fMaster == b.fMaster &&
           memcmp(a.fMuted, b.fMuted, sizeof(a.fMuted)) == 0 &&
           memcmp(a.fHeld, b.fHeld, sizeof(a.fHeld)) == 0 &&
           memcmp(a.fValues, b.fValues, sizeof(a.fValues)) == 0;
}

} // namespace

TEST(MixFormatTest, ReadsBackWhatItWritesAsReadableLines)
{
    TarvoMix mix = SampleMix();
    BString text = mix.Flatten();
    std::string lines = text.String();
    EXPECT_NE(lines.find("velvane-mix 1\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("shown 10\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("master 90\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("muted 3 16\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("cc 7 100 - - - - - - - - - - - - - - 0\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("cc 10"), std::string::npos) << "a controller no channel holds";

    TarvoMix read;
    BString error;
    ASSERT_EQ(read.Unflatten(text.String(), &error), B_OK) << error.String();
    EXPECT_TRUE(SameMix(read, mix));
}

TEST(MixFormatTest, DamagedTextSaysWhereAndChangesNothing)
{
    const char* good = "velvane-mix 1\n";
    struct Case
    {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 0: not a Velvane mix (it is empty)"},
        {"# only a comment\n\n", "line 2: not a Velvane mix (it is empty)"},
        {"velvane-mix 2\n", "line 1: not a Velvane mix"},
        {"\x89PNG\r\n", "line 1: not a Velvane mix"},
        {std::string(good) + "shown 128\n", "line 2: \"shown\" takes"},
        {std::string(good) + "master -1\n", "line 2: \"master\" takes"},
        {std::string(good) + "muted 0\n", "line 2: \"muted\" takes"},
        {std::string(good) + "muted 17\n", "line 2: \"muted\" takes"},
        {std::string(good) + "cc 7 1 2 3\n", "line 2: \"cc\" takes"},
        {std::string(good) + "cc 7 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n", "line 2: \"cc\" takes"},
        {std::string(good) + "cc 7 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 x\n",
         "line 2: values are 0..127 or -, not \"x\""},
        {std::string(good) + "cc 7 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                             "cc 7 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n",
         "line 3: controller 7 is given twice"},
        {std::string(good) + "volume 3\n", "line 2: unknown line \"volume\""},
    };
    for (const Case& c : cases) {
        TarvoMix mix = SampleMix();
        BString error;
        EXPECT_NE(mix.Unflatten(c.text.c_str(), &error), B_OK) << c.text;
        EXPECT_EQ(std::string(error.String()).rfind(c.error, 0), 0u)
            << error.String() << " for " << c.text;
        EXPECT_TRUE(SameMix(mix, SampleMix())) << c.text;
    }
}

TEST(MixFormatTest, SendsNeitherBankSelectNorDataEntryNorChannelModes)
{
    for (int controller = 0; controller < 128; controller++) {
        bool expected =
            !(controller == 0 || controller == 32 || controller == 6 || controller == 38 ||
              (controller >= 96 && controller <= 101) || controller >= 120);
        EXPECT_EQ(TarvoMix::IsSent(uint8(controller)), expected) << controller;
    }
}

class MixEngineTest : public ::testing::Test, public EngineFixture
{
};

TEST_F(MixEngineTest, HoldsWhatWasReceivedSentOrSetByAReset)
{
    EXPECT_EQ(TarvoMix::Capture(fDevice->State()).Flatten().FindFirst("cc "), B_ERROR)
        << "nothing is held at first";
    PassExpectingDrop({0xB3, 91, 55});
    fDevice->SetChannelValue(5, 77);
    TarvoMix mix = TarvoMix::Capture(fDevice->State());
    EXPECT_TRUE(mix.Holds(91, 3));
    EXPECT_EQ(mix.fValues[91][3], 55);
    EXPECT_TRUE(mix.Holds(7, 5));
    EXPECT_FALSE(mix.Holds(91, 2));
    EXPECT_FALSE(mix.Holds(7, 4));

    PassExpectingDrop({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    mix = TarvoMix::Capture(fDevice->State());
    for (int channel = 0; channel < 16; channel++) {
        for (uint8 controller : {7, 10, 11, 91})
            EXPECT_TRUE(mix.Holds(controller, uint8(channel))) << int(controller);
    }
    EXPECT_EQ(mix.fValues[91][3], 40);
    EXPECT_FALSE(mix.Holds(1, 0));
}

TEST_F(MixEngineTest, ApplyWritesOnlyWhatTheMixHolds)
{
    PassExpectingDrop({0xB2, 1, 9});
    TarvoMix mix = SampleMix();
    mix.Apply(fDevice->State());
    EXPECT_EQ(fDevice->State().Value(7, 0), 100);
    EXPECT_EQ(fDevice->State().Value(91, 4), 40);
    EXPECT_EQ(fDevice->State().Value(1, 2), 9); // not in the mix: kept
    EXPECT_EQ(fDevice->State().ShownController(), 10);
    EXPECT_TRUE(fDevice->State().IsMuted(2));
    EXPECT_FALSE(fDevice->State().IsMuted(1));
    EXPECT_TRUE(TarvoMix::Capture(fDevice->State()).Holds(1, 2));
    // Applying sends nothing by itself.
    EXPECT_EQ(PassExpectingDrop({}), Events{});
}
