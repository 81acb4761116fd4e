#include "WidgetTestSupport.h"

#include <ZBackgroundBitmapView.h>
#include <ZSlider.h>

#include <Bitmap.h>
#include <TranslationUtils.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <memory>

// Runs with VELVANE_SCALE=2 and 3: the fader is drawn at the screen's pixels, its thumb from
// the image for that scale.

using namespace widgets_test;

namespace {

constexpr int32 kLeft = 10;
constexpr int32 kTop = 30;

std::unique_ptr<BBitmap> Load(const char* name)
{
    return std::unique_ptr<BBitmap>(BTranslationUtils::GetBitmapFile(
        (std::string(VELVANE_SOURCE_DIR "/resources/") + name).c_str()));
}

} // namespace

// The scale comes from VELVANE_SCALE (2 or 3): the window is 200 units wide.
TEST(SliderScaleTest, TheThumbIsDrawnFromItsImageForTheScreensScale)
{
    TestWindow window(BRect(50, 50, 249, 259));
    auto* background = new ZBackgroundBitmapView(BRect(0, 0, 199, 209), "Top View",
                                                 B_WILL_DRAW | B_DRAW_ON_CHILDREN);
    auto* slider = new ZSlider(BRect(kLeft, kTop, kLeft, kTop + 170), "1", "1", nullptr, 0, 127,
                               B_VERTICAL, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
    window.Add(background);
    background->AddChild(slider);
    window.Window()->Lock();
    slider->SetValue(127);
    BRect thumbFrame = slider->ThumbFrame();
    window.Window()->Unlock();
    EXPECT_EQ(thumbFrame, BRect(5, 1, 22, 24));
    std::unique_ptr<BBitmap> frame(window.Pixels());
    ASSERT_NE(frame, nullptr);
    const int32 scale = frame->PixelWidth() / 200;
    ASSERT_TRUE(scale == 2 || scale == 3) << frame->PixelWidth();

    std::unique_ptr<BBitmap> image = Load(scale == 2 ? "SliderNob-2x.png" : "SliderNob-3x.png");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->PixelWidth(), 18 * scale);
    int32 left = scale * (kLeft + 5), top = scale * (kTop + 1);
    // The opaque face, edges and index line, pixel for pixel.
    int32 finer = 0;
    for (int32 y = scale; y < 22 * scale; y++) {
        for (int32 x = scale; x < 17 * scale; x++)
            EXPECT_TRUE(NearlyEqual(PixelAt(*frame, left + x, top + y), PixelAt(*image, x, y), 0))
                << x << ", " << y;
        // Rows of one unit that differ: shading finer than the scale-1 image's.
        finer += y % scale != 0 && !NearlyEqual(PixelAt(*frame, left + 10 * scale, top + y),
                                                PixelAt(*frame, left + 10 * scale, top + y - 1), 0);
    }
    EXPECT_GT(finer, 10);

    // The number on the thumb is set at the screen's pixels: within a unit, two pixels side
    // by side differ somewhere (the image alone never does that).
    window.Window()->Lock();
    slider->SetShowsCaption(true);
    window.Window()->Unlock();
    frame.reset(window.Pixels());
    ASSERT_NE(frame, nullptr);
    int32 split = 0;
    for (int32 y = scale; y < 22 * scale; y++) {
        for (int32 x = scale; x < 17 * scale; x += scale)
            split += !NearlyEqual(PixelAt(*frame, left + x, top + y),
                                  PixelAt(*frame, left + x + 1, top + y), 0);
    }
    EXPECT_GT(split, 0);
}
