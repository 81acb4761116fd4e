#include "WidgetTestSupport.h"

#include <ZBackgroundBitmapView.h>
#include <ZSlider.h>

#include <Bitmap.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <memory>

using namespace widgets_test;

// This program carries no "Slider Nob" resource: the slider draws bar and groove only.
TEST(SliderWithoutThumbTest, DrawsBarAndGrooveWithoutAThumb)
{
    TestWindow window(BRect(50, 50, 99, 259));
    ZBackgroundBitmapView* background =
        new ZBackgroundBitmapView(BRect(0, 0, 49, 209), "Top View", B_DRAW_ON_CHILDREN);
    ZSlider* slider = new ZSlider(BRect(10, 30, 10, 200), "1", "1", nullptr, 0, 127, B_VERTICAL,
                                  B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    window.Add(background);
    background->AddChild(slider);
    slider->SetValue(127);
    // The thumb's place is still known, as for the image it should have had.
    EXPECT_EQ(slider->ThumbFrame(), BRect(5, 1, 22, 24));
    std::unique_ptr<BBitmap> frame(window.Pixels());
    ASSERT_NE(frame, nullptr);

    uint8 outer = AlphaMix(255, 216, 64);
    uint8 inner = AlphaMix(138, outer, 64);
    for (int32 x : {3, 7, 20, 25}) {
        rgb_color shown = PixelAt(*frame, 10 + x, 30 + 9);
        EXPECT_TRUE(NearlyEqual(shown, Grey(inner))) << x << ": " << shown;
    }
    EXPECT_TRUE(NearlyEqual(PixelAt(*frame, 10 + 13, 30 + 9), Grey(80)));
}
