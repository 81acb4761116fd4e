#include <String.h>

#include <gtest/gtest.h>

TEST(StringTest, BuildsAndAppends)
{
    BString name("Velvane");
    BString out = name + " OUT";
    EXPECT_STREQ(out.String(), "Velvane OUT");
    EXPECT_EQ(out.Length(), 11);
    name << " (" << BString("Volume") << ")";
    EXPECT_EQ(name, "Velvane (Volume)");
    EXPECT_EQ(BString(nullptr).Length(), 0);
    EXPECT_STREQ(BString("abcdef", 3).String(), "abc");
    BString number;
    number << int32(16);
    EXPECT_EQ(number, "16");
}

TEST(StringTest, FindsRemovesAndTruncates)
{
    BString path("/dev/midi/sb/1");
    EXPECT_EQ(path.FindFirst("/dev/midi/"), 0);
    EXPECT_EQ(path.FindFirst("nothing"), -1);
    path.RemoveFirst("/dev/midi/");
    EXPECT_EQ(path, "sb/1");
    EXPECT_EQ(path.FindFirst('/'), 2);
    BString group;
    path.CopyInto(group, 0, path.FindFirst('/'));
    EXPECT_EQ(group, "sb");
    path.Truncate(1);
    EXPECT_EQ(path, "s");
    path.Truncate(10);
    EXPECT_EQ(path, "s");
}

TEST(StringTest, ComparesBytewiseAndIgnoringCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int compare;
        int icompare;
    } cases[] = {
        {"B", "b", -1, 0},   {"sb", "SB", 1, 0},        {"", "", 0, 0},
        {"a", "ab", -1, -1}, {"Piano", "organ", -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BString(c.a).Compare(c.b), c.compare) << c.a << " " << c.b;
        EXPECT_EQ(BString(c.a).ICompare(c.b), c.icompare) << c.a << " " << c.b;
    }
    EXPECT_TRUE(BString("B") < BString("b"));
}

TEST(StringTest, FormatsAndReplaces)
{
    BString s;
    s.SetToFormat("%02X %ld", 0x7f, 42L);
    EXPECT_EQ(s, "7F 42");
    s.ReplaceAll("7F", "x");
    EXPECT_EQ(s, "x 42");
    EXPECT_TRUE(s.StartsWith("x "));
    EXPECT_TRUE(s.EndsWith("42"));
}
