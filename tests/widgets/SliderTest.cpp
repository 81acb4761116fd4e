#include "WidgetTestSupport.h"

#include <ZBackgroundBitmapView.h>
#include <ZSlider.h>

#include <Bitmap.h>
#include <TranslationUtils.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <memory>

using namespace widgets_test;

namespace {

// The translucent bevel over the panel (216): grey levels 255, 138, 0, 40 and 104 with alpha 64.
constexpr uint8 kPanelGrey = 216;
const uint8 kOuter = AlphaMix(255, kPanelGrey, 64);

uint8 Bevel(uint8 grey)
{
    return AlphaMix(grey, kOuter, 64);
}

// Where the slider sits in the window.
constexpr int32 kLeft = 10;
constexpr int32 kTop = 30;

class SliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fWindow = std::make_unique<TestWindow>(BRect(50, 50, 249, 259));
        fBackground = new ZBackgroundBitmapView(BRect(0, 0, 199, 209), "Top View",
                                                B_WILL_DRAW | B_DRAW_ON_CHILDREN);
        fSlider = new ZSlider(BRect(kLeft, kTop, kLeft, kTop + 170), "1", "1", nullptr, 0, 127,
                              B_VERTICAL, B_FOLLOW_LEFT | B_FOLLOW_TOP,
                              B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
        fWindow->Add(fBackground);
        fBackground->AddChild(fSlider);
        fWindow->Flush();
    }

    // The window's pixel at (x, y) of the slider.
    rgb_color SliderPixel(const BBitmap& frame, int32 x, int32 y)
    {
        return PixelAt(frame, kLeft + x, kTop + y);
    }

    void SetValue(int32 value)
    {
        fWindow->Window()->Lock();
        fSlider->SetValue(value);
        fWindow->Window()->Unlock();
    }

    std::unique_ptr<BBitmap> Frame() { return std::unique_ptr<BBitmap>(fWindow->Pixels()); }

    std::unique_ptr<TestWindow> fWindow;
    ZBackgroundBitmapView* fBackground = nullptr;
    ZSlider* fSlider = nullptr;
};

std::unique_ptr<BBitmap> LoadThumbSource()
{
    return std::unique_ptr<BBitmap>(
        BTranslationUtils::GetBitmapFile(VELVANE_SOURCE_DIR "/resources/SliderNob.png"));
}

} // namespace

TEST(SliderGeometryTest, ThicknessIs28WhateverTheFrame)
{
    EnsureApplication();
    for (float width : {0.0f, 5.0f, 28.0f, 100.0f}) {
        ZSlider vertical(BRect(0, 0, width, 170), "v", "v", nullptr, 0, 127, B_VERTICAL, 0, 0);
        EXPECT_FLOAT_EQ(vertical.Bounds().Width(), 28) << width;
        EXPECT_FLOAT_EQ(vertical.Bounds().Height(), 170) << width;
        ZSlider horizontal(BRect(0, 0, 170, width), "h", "h", nullptr, 0, 127, B_HORIZONTAL, 0, 0);
        EXPECT_FLOAT_EQ(horizontal.Bounds().Height(), 28) << width;
        EXPECT_FLOAT_EQ(horizontal.Bounds().Width(), 170) << width;
    }
}

TEST(SliderGeometryTest, ThumbTravelsFromTopToBottomOfTheBar)
{
    EnsureApplication();
    ZSlider slider(BRect(0, 0, 28, 170), "s", "s", nullptr, 0, 127, B_VERTICAL, 0, 0);
    EXPECT_EQ(slider.BarFrame(), BRect(0, 0, 28, 170));
    slider.SetValue(127);
    EXPECT_EQ(slider.ThumbFrame(), BRect(5, 1, 22, 24));
    slider.SetValue(0);
    EXPECT_EQ(slider.ThumbFrame(), BRect(5, 144, 22, 167));
}

TEST(SliderGeometryTest, ValueForPointIsNeitherClampedNorRounded)
{
    EnsureApplication();
    ZSlider slider(BRect(0, 0, 28, 170), "s", "s", nullptr, 0, 127, B_VERTICAL, 0, 0);
    struct Case
    {
        float y;
        int32 value;
    };
    const Case cases[] = {{12.5f, 127}, {155.5f, 0}, {84, 63}, {0, 138}, {170, -12}};
    for (const Case& c : cases)
        EXPECT_EQ(slider.ValueForPoint(BPoint(14, c.y)), c.value) << c.y;

    ZSlider horizontal(BRect(0, 0, 170, 28), "h", "h", nullptr, 0, 127, B_HORIZONTAL, 0, 0);
    EXPECT_EQ(horizontal.ValueForPoint(BPoint(100, 14)), 0);
}

// A fader shorter than its thumb needs: the thumb (24 rows) travels from row 1 to three rows
// above the bottom, so 27 rows of bar leave it none. Such a fader neither divides by its
// travel, nor works upside down, nor puts the thumb above its frame.
TEST(SliderGeometryTest, FaderShorterThanItsThumbHoldsItsThumbAndValue)
{
    EnsureApplication();
    struct Case
    {
        float height;
        float travel;
    };
    const Case cases[] = {{170, 143}, {29, 2}, {28, 1}, {27, 0}, {26, 0}, {21, 0}, {20, 0}, {5, 0}};
    for (const Case& c : cases) {
        ZSlider slider(BRect(0, 0, 28, c.height), "s", "s", nullptr, 0, 127, B_VERTICAL, 0, 0);
        slider.SetValue(127);
        BRect top = slider.ThumbFrame();
        slider.SetValue(0);
        BRect bottom = slider.ThumbFrame();
        EXPECT_EQ(top, BRect(5, 1, 22, 24)) << c.height;
        EXPECT_EQ(bottom, top.OffsetByCopy(0, c.travel)) << c.height;

        slider.SetValue(40);
        int32 upper = slider.ValueForPoint(BPoint(14, 12.5f));
        int32 lower = slider.ValueForPoint(BPoint(14, 12.5f + c.travel));
        if (c.travel > 0) {
            EXPECT_EQ(upper, 127) << c.height;
            EXPECT_EQ(lower, 0) << c.height;
        } else {
            EXPECT_EQ(upper, 40) << c.height;
            EXPECT_EQ(slider.ValueForPoint(BPoint(14, 0)), 40) << c.height;
            EXPECT_EQ(slider.ValueForPoint(BPoint(14, c.height)), 40) << c.height;
        }
    }
}

TEST_F(SliderTest, BevelAndGrooveAreComposedOverTheBackground)
{
    SetValue(0);
    std::unique_ptr<BBitmap> frame = Frame();
    ASSERT_NE(frame, nullptr);
    // Across row 50, far from the thumb at the bottom.
    struct Column
    {
        int32 x;
        uint8 grey;
    };
    const Column columns[] = {
        {0, Bevel(0)},    {1, Bevel(40)},   {2, Bevel(104)}, {3, Bevel(138)}, {9, Bevel(138)},
        {10, 144},        {11, 0},          {12, 80},        {15, 80},        {16, 255},
        {17, Bevel(138)}, {25, Bevel(138)}, {26, Bevel(40)}, {27, kOuter},    {28, kOuter},
    };
    for (const Column& c : columns) {
        rgb_color expected = Grey(c.grey);
        EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, c.x, 50), expected))
            << "column " << c.x << ": " << SliderPixel(*frame, c.x, 50) << " vs " << expected;
    }
    // The top edge: the dark line, then the outline and the groove's top.
    EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 5, 0), Grey(Bevel(0))));
    EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 13, 1), Grey(0)));
    // Outside the slider the panel is untouched.
    EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 29, 50), Grey(216), 0));
}

TEST_F(SliderTest, ThumbImageFollowsTheValue)
{
    std::unique_ptr<BBitmap> thumb = LoadThumbSource();
    ASSERT_NE(thumb, nullptr);
    ASSERT_EQ(thumb->Bounds(), BRect(0, 0, 17, 23));

    SetValue(127);
    std::unique_ptr<BBitmap> frame = Frame();
    ASSERT_NE(frame, nullptr);
    for (BPoint p : {BPoint(8, 5), BPoint(1, 1), BPoint(16, 20), BPoint(10, 11), BPoint(9, 12)}) {
        int32 x = int32(p.x), y = int32(p.y);
        EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 5 + x, 1 + y), PixelAt(*thumb, x, y)))
            << x << "," << y;
    }
    // A transparent corner of the image shows the bevel under it.
    rgb_color under = Grey(Bevel(40));
    EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 5, 1), under)) << SliderPixel(*frame, 5, 1);

    SetValue(0);
    frame = Frame();
    EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 5 + 8, 144 + 5), PixelAt(*thumb, 8, 5)));
    EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 7, 9), Grey(Bevel(138))));

    // Half-way the thumb's top lies at 144 - 64/127 * 143 = 71.94.
    SetValue(64);
    frame = Frame();
    int32 indexRow = -1;
    for (int32 y = 78; y <= 88 && indexRow < 0; y++) {
        if (NearlyEqual(SliderPixel(*frame, 5 + 8, y), PixelAt(*thumb, 8, 11), 0) &&
            NearlyEqual(SliderPixel(*frame, 5 + 8, y + 1), PixelAt(*thumb, 8, 12), 0))
            indexRow = y;
    }
    EXPECT_NEAR(indexRow, 71.94 + 11, 1.0);
}

TEST_F(SliderTest, DisabledThumbIsBlendedWithTheBar)
{
    std::unique_ptr<BBitmap> thumb = LoadThumbSource();
    ASSERT_NE(thumb, nullptr);
    SetValue(127);
    fWindow->Window()->Lock();
    fSlider->SetEnabled(false);
    fWindow->Window()->Unlock();
    std::unique_ptr<BBitmap> frame = Frame();
    ASSERT_NE(frame, nullptr);
    // (2, 8) of the image lies over the inner bevel.
    rgb_color image = PixelAt(*thumb, 2, 8);
    uint8 bar = Bevel(138);
    uint8 mean = uint8((image.red + bar) / 2);
    EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 7, 9), Grey(mean)))
        << SliderPixel(*frame, 7, 9) << " vs " << int(mean);
}

TEST_F(SliderTest, LabelsAndHashMarksAreNeverDrawn)
{
    SetValue(40);
    std::unique_ptr<BBitmap> plain = Frame();
    fWindow->Window()->Lock();
    fSlider->SetLimitLabels("low", "high");
    fSlider->SetHashMarks(B_HASH_MARKS_BOTH);
    fSlider->SetHashMarkCount(10);
    fSlider->Invalidate();
    fWindow->Window()->Unlock();
    std::unique_ptr<BBitmap> decorated = Frame();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(decorated, nullptr);
    int32 differences = 0;
    for (int32 y = 0; y <= 170; y++) {
        for (int32 x = 0; x <= 28; x++)
            differences +=
                !NearlyEqual(SliderPixel(*plain, x, y), SliderPixel(*decorated, x, y), 0);
    }
    EXPECT_EQ(differences, 0);
}

TEST_F(SliderTest, TheFocusIsAFrameAroundTheBarAndGoesWithIt)
{
    SetValue(40);
    std::unique_ptr<BBitmap> plain = Frame();
    fWindow->Window()->Lock();
    fSlider->MakeFocus(true);
    BRect bar = fSlider->BarFrame();
    fWindow->Window()->Unlock();
    std::unique_ptr<BBitmap> focused = Frame();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(focused, nullptr);
    rgb_color navigation = ui_color(B_KEYBOARD_NAVIGATION_COLOR);
    int32 framed = 0, elsewhere = 0;
    for (int32 y = 0; y <= 170; y++) {
        for (int32 x = 0; x <= 28; x++) {
            bool onFrame = (x == int32(bar.left) || x == int32(bar.right) || y == int32(bar.top) ||
                            y == int32(bar.bottom)) &&
                           bar.Contains(BPoint(x, y));
            bool differs = !NearlyEqual(SliderPixel(*plain, x, y), SliderPixel(*focused, x, y), 0);
            if (onFrame)
                framed += NearlyEqual(SliderPixel(*focused, x, y), navigation, 0);
            else
                elsewhere += differs;
        }
    }
    EXPECT_GT(framed, int32(2 * bar.Height())) << "no frame in the navigation colour";
    EXPECT_EQ(elsewhere, 0) << "the focus changed more than the frame";

    // Another view takes the focus: the fader looks as it did.
    fWindow->Window()->Lock();
    fSlider->MakeFocus(false);
    fWindow->Window()->Unlock();
    std::unique_ptr<BBitmap> left = Frame();
    int32 differences = 0;
    for (int32 y = 0; y <= 170; y++) {
        for (int32 x = 0; x <= 28; x++)
            differences += !NearlyEqual(SliderPixel(*plain, x, y), SliderPixel(*left, x, y), 0);
    }
    EXPECT_EQ(differences, 0);
}

TEST(SliderReadoutTest, FormatsValuesAndPanPositions)
{
    struct Case
    {
        ZSlider::readout_style style;
        int32 value;
        const char* text;
    } cases[] = {
        {ZSlider::kValueReadout, 0, "0"},     {ZSlider::kValueReadout, 127, "127"},
        {ZSlider::kPanReadout, 64, "C"},      {ZSlider::kPanReadout, 0, "L64"},
        {ZSlider::kPanReadout, 63, "L1"},     {ZSlider::kPanReadout, 127, "R63"},
        {ZSlider::kPanReadout, 70, "R6"},     {ZSlider::kNoReadout, 90, ""},
        {ZSlider::kValueReadout, 300, "127"},
    };
    for (const Case& c : cases) {
        char text[16];
        ZSlider::FormatReadout(c.style, c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST_F(SliderTest, ReadoutShowsAboveTheThumbForAMomentAfterAChange)
{
    SetValue(40);
    fWindow->Window()->Lock();
    fSlider->SetReadout(ZSlider::kValueReadout);
    EXPECT_FALSE(fSlider->IsReadoutShown()); // choosing a style is no change of value
    fSlider->SetValue(41);
    EXPECT_TRUE(fSlider->IsReadoutShown());
    BRect thumb = fSlider->ThumbFrame();
    fWindow->Window()->Unlock();

    std::unique_ptr<BBitmap> frame = Frame();
    ASSERT_NE(frame, nullptr);
    // The box's dark edge, one pixel above the thumb, at the fader's left inner column.
    EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 2, int32(thumb.top) - 1), Grey(40), 0))
        << SliderPixel(*frame, 2, int32(thumb.top) - 1);
    // Near the top the box goes below the thumb.
    SetValue(127);
    frame = Frame();
    EXPECT_TRUE(NearlyEqual(SliderPixel(*frame, 2, 1 + 24), Grey(40), 0));

    // It goes away by itself.
    bool shown = true;
    for (int i = 0; i < 400 && shown; i++) {
        snooze(10000);
        fWindow->Window()->Lock();
        shown = fSlider->IsReadoutShown();
        fWindow->Window()->Unlock();
    }
    EXPECT_FALSE(shown);
    // Its time over, the fader is redrawn without it at the next pulse: on a loaded machine a
    // moment after the time itself.
    bool gone = false;
    for (int i = 0; i < 400 && !gone; i++) {
        frame = Frame();
        gone = NearlyEqual(SliderPixel(*frame, 2, 1 + 24), Grey(Bevel(104)));
        if (!gone)
            snooze(10000);
    }
    EXPECT_TRUE(gone) << SliderPixel(*frame, 2, 1 + 24);
}

// A change of value redraws only the band the thumb left and the one it reached; what the
// window then shows is exactly what a redraw of the whole fader shows.
TEST_F(SliderTest, AMovedThumbLeavesTheFaderAsAWholeRedrawWould)
{
    fWindow->Window()->Lock();
    fSlider->SetReadout(ZSlider::kValueReadout);
    fSlider->SetShowsCaption(true);
    fSlider->SetActivity(ZSlider::kFirstLight);
    fWindow->Window()->Unlock();
    // Small and large steps both ways, and the readout going below the thumb near the top.
    for (int32 value : {40, 41, 39, 90, 120, 127, 126, 3, 0, 64, 65}) {
        std::unique_ptr<BBitmap> moved;
        std::unique_ptr<BBitmap> redrawn;
        // Both pictures need the readout, which goes away by itself: a slow moment is tried
        // again from a neighbouring value.
        bool readoutInBoth = false;
        for (int attempt = 0; attempt < 10 && !readoutInBoth; attempt++) {
            if (attempt > 0)
                SetValue(value == 0 ? 1 : value - 1);
            SetValue(value);
            moved = Frame();
            fWindow->Window()->Lock();
            fSlider->Invalidate();
            fWindow->Window()->Unlock();
            redrawn = Frame();
            fWindow->Window()->Lock();
            readoutInBoth = fSlider->IsReadoutShown();
            fWindow->Window()->Unlock();
        }
        ASSERT_TRUE(readoutInBoth) << "at " << value;
        ASSERT_NE(moved, nullptr);
        ASSERT_NE(redrawn, nullptr);
        int32 differing = 0;
        for (int32 y = 0; y < 210; y++) {
            for (int32 x = 0; x < 200; x++)
                differing += PixelAt(*moved, x, y) != PixelAt(*redrawn, x, y);
        }
        EXPECT_EQ(differing, 0) << "at " << value;
    }
}

TEST_F(SliderTest, CaptionAndActivityLightsDrawOnlyWhenAskedFor)
{
    SetValue(0);
    std::unique_ptr<BBitmap> plain = Frame();
    fWindow->Window()->Lock();
    fSlider->SetShowsCaption(true);
    fSlider->SetActivity(ZSlider::kFirstLight | ZSlider::kSecondLight);
    fWindow->Window()->Unlock();
    std::unique_ptr<BBitmap> decorated = Frame();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(decorated, nullptr);

    // The label "1" on the thumb's face, above its index line.
    int32 changedOnThumb = 0;
    for (int32 y = 144; y < 144 + 10; y++) {
        for (int32 x = 5; x <= 22; x++)
            changedOnThumb +=
                !NearlyEqual(SliderPixel(*plain, x, y), SliderPixel(*decorated, x, y));
    }
    EXPECT_GT(changedOnThumb, 3);
    // The lights, right of the thumb's travel.
    EXPECT_EQ(SliderPixel(*decorated, 24, 5), (rgb_color{80, 255, 80, 255}));
    EXPECT_EQ(SliderPixel(*decorated, 24, 11), (rgb_color{255, 176, 32, 255}));

    fWindow->Window()->Lock();
    fSlider->SetShowsCaption(false);
    fSlider->SetActivity(0);
    fWindow->Window()->Unlock();
    std::unique_ptr<BBitmap> again = Frame();
    int32 differences = 0;
    for (int32 y = 0; y <= 170; y++) {
        for (int32 x = 0; x <= 28; x++)
            differences += !NearlyEqual(SliderPixel(*plain, x, y), SliderPixel(*again, x, y), 0);
    }
    EXPECT_EQ(differences, 0);
}
