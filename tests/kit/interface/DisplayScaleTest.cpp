#include <gtest/gtest.h>

#include <Display.h>
#include <DisplayScale.h>
#include <headless/HeadlessDisplay.h>

namespace {

struct ScaleCase
{
    const char* kit;
    const char* gdk;
    const char* qt;
    float xftDpi;
    float displayDpi;
    int32 scale;
};

// The first source that holds a positive number wins; fractions round to the nearest
// integer and the result stays within 1..3.
const ScaleCase kCases[] = {
    {"", "", "", 0, 0, 1},         {"2", "", "", 0, 0, 2},      {"1", "2", "3", 192, 288, 1},
    {"", "2", "3", 288, 288, 2},   {"", "", "1.5", 0, 0, 2},    {"", "", "1.25", 0, 0, 1},
    {"", "", "", 192, 96, 2},      {"", "", "", 144, 0, 2},     {"", "", "", 0, 280, 3},
    {"", "", "", 0, 96, 1},        {"8", "", "", 0, 0, 3},      {"0.3", "", "", 0, 0, 1},
    {"two", "abc", "", 192, 0, 2}, {"-2", "0", "nan", 0, 0, 1}, {"2x", "", "", 0, 0, 1},
};

} // namespace

TEST(DisplayScale, TheFirstPublishedFactorWinsRoundedAndHeldToOneToThree)
{
    for (const ScaleCase& test : kCases) {
        BPrivate::ScaleSources sources;
        sources.kitScale = test.kit;
        sources.gdkScale = test.gdk;
        sources.qtScaleFactor = test.qt;
        sources.xftDpi = test.xftDpi;
        sources.displayDpi = test.displayDpi;
        EXPECT_EQ(BPrivate::DisplayScale::FromSources(sources), test.scale)
            << test.kit << " / " << test.gdk << " / " << test.qt << " / " << test.xftDpi << " / "
            << test.displayDpi;
    }
}

// The X server's resources are anybody's to set: a value that is missing or no positive
// number counts as none, and the last Xft.dpi line wins.
TEST(DisplayScale, XftDpiIsReadFromTheResourcesWhateverTheyHold)
{
    struct Case
    {
        const char* resources;
        float dpi;
    };
    for (const Case& c :
         {Case{"Xft.dpi:\t192\n", 192}, Case{"Xft.antialias:\t1\nXft.dpi: 144", 144},
          Case{"Xft.dpi:", 0}, Case{"Xft.dpi: \t \n", 0}, Case{"Xft.dpi:\tlarge\n", 0},
          Case{"Xft.dpi:\t96\nXft.dpi:\t120\n", 120}, Case{"Xft.dpix:\t96\n", 0}, Case{"", 0}}) {
        EXPECT_EQ(BPrivate::DisplayScale::XftDpiOf(c.resources), c.dpi) << c.resources;
    }
}

TEST(DisplayScale, EnlargedFramesRepeatEachPixelAndEventsComeBackToIt)
{
    // Two rows of three, the second padded to a row length of 16 bytes.
    const uint32 pixels[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::vector<uint32> out;
    BPrivate::DisplayScale::Enlarge(pixels, 3, 2, 16, 2, &out);
    const std::vector<uint32> expected = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3,
                                          4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6};
    EXPECT_EQ(out, expected);

    BPrivate::DisplayEvent event;
    for (float x : {4.0f, 5.0f}) {
        event.x = x;
        event.y = x + 2;
        event.width = 1314;
        event.height = 465;
        event.screenX = -3;
        BPrivate::DisplayEvent reduced = BPrivate::DisplayScale::Reduce(event, 2);
        EXPECT_EQ(reduced.x, 2);
        EXPECT_EQ(reduced.y, 3);
        EXPECT_EQ(reduced.width, 657);
        EXPECT_EQ(reduced.height, 232);
        EXPECT_EQ(reduced.screenX, -2);
    }
}

// This test runs with GDK_SCALE=2 and QT_SCALE_FACTOR=2: a display without a screen follows
// only VELVANE_SCALE.
TEST(DisplayScale, TheHeadlessDisplayIgnoresTheDesktopsFactor)
{
    ASSERT_NE(BPrivate::HeadlessDisplay::Get(), nullptr);
    EXPECT_EQ(BPrivate::Display::Default()->Scale(), 1);
}
