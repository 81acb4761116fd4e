/*
 * Drives check boxes, sliders and a button with injected mouse, key and wheel input and checks
 * their values, pixels, focus and messages. A test adds its controls before Show, injects input in
 * window coordinates, lets Click or Flush get it handled, and then reads control state with the
 * window locked, because the window runs in a thread of its own. Messages sent to the window are
 * collected in fRecorder and looked up by their code. Values set by the program send nothing, so
 * the message counts reflect user input alone.
 */
#include <Button.h>
#include <CheckBox.h>
#include <Slider.h>

#include "InterfaceTestSupport.h"

using test::SameColor;

namespace {

class ControlTest : public test::WindowTest
{
protected:
    BSlider* AddFader()
    {
        // The frame is 28 wide and 170 high at (10, 10), and values run from 0 to 127. There is no
        // invocation message, so the tests look only for the modification message.
        BSlider* slider = new BSlider(BRect(10, 10, 38, 180), "fader", "1", NULL, 0, 127,
                                      B_VERTICAL, B_BLOCK_THUMB, B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                      B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
        BMessage* modification = new BMessage('hoge');
        // An extra field, so that a test can tell whether the template's own data arrives along
        // with the value.
        modification->AddInt32("marrowfern:channel", 4);
        slider->SetModificationMessage(modification);
        slider->SetTarget(fWindow);
        fWindow->AddChild(slider);
        return slider;
    }
};

} // namespace

TEST_F(ControlTest, CheckBoxClickTogglesAndInvokesWithValueAndSource)
{
    BCheckBox* box = new BCheckBox(BRect(10, 10, 22, 22), "3", B_EMPTY_STRING, new BMessage('chck'),
                                   B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    box->SetTarget(fWindow);
    fWindow->AddChild(box);
    box->SetValue(1);
    Show();
    // This pixel, at (5, 8) inside the box, is taken while the value is 1. It must change with the
    // first click and come back with the second.
    rgb_color ticked = Pixel(10 + 5, 10 + 8);

    Click(BPoint(15, 15));
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(box->Value(), 0);
    fWindow->Unlock();
    EXPECT_FALSE(SameColor(Pixel(15, 18), ticked));
    Click(BPoint(15, 15));

    std::vector<BMessage> sent = fRecorder.Messages('chck');
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].GetInt32("be:value", -1), 0);
    EXPECT_EQ(sent[1].GetInt32("be:value", -1), 1);
    EXPECT_EQ(sent[0].GetPointer("source"), static_cast<BControl*>(box));
    EXPECT_TRUE(sent[0].HasInt64("when"));
    EXPECT_TRUE(SameColor(Pixel(15, 18), ticked));
}

TEST_F(ControlTest, DisabledCheckBoxIgnoresClicks)
{
    BCheckBox* box = new BCheckBox(BRect(10, 10, 22, 22), "1", NULL, new BMessage('chck'));
    fWindow->AddChild(box);
    box->SetEnabled(false);
    Show();
    Click(BPoint(15, 15));
    EXPECT_TRUE(fRecorder.Messages('chck').empty());
    // A control without a target talks to its window.
    ASSERT_TRUE(fWindow->Lock());
    box->SetEnabled(true);
    fWindow->Unlock();
    Click(BPoint(15, 15));
    // Exactly one message also shows that the click on the disabled box was dropped and not kept
    // for later.
    EXPECT_EQ(fRecorder.Messages('chck').size(), 1u);
}

TEST_F(ControlTest, DraggingASliderSendsItsModificationMessageAtEveryChange)
{
    BSlider* slider = AddFader();
    Show();
    std::vector<BPoint> path = {BPoint(24, 150), BPoint(24, 120), BPoint(24, 90), BPoint(24, 60)};
    std::vector<int32> expected;
    ASSERT_TRUE(fWindow->Lock());
    // ValueForPoint takes the slider's own coordinates, so the frame's corner is subtracted: (24,
    // 150) becomes (14, 140). Asking before the drag keeps the expected values independent of it.
    for (BPoint where : path)
        expected.push_back(slider->ValueForPoint(where - BPoint(10, 10)));
    fWindow->Unlock();

    // The press itself already moves the slider and accounts for the first message.
    fDisplay->InjectMouseDown(fWindow, path[0], B_PRIMARY_MOUSE_BUTTON);
    for (size_t i = 1; i < path.size(); i++)
        fDisplay->InjectMouseMoved(fWindow, path[i], B_PRIMARY_MOUSE_BUTTON);
    // Released far outside: the drag keeps tracking and clamps to the top.
    fDisplay->InjectMouseUp(fWindow, BPoint(24, -40), 0);
    Flush();

    std::vector<BMessage> sent = fRecorder.Messages('hoge');
    // One message for the press, three for the moves and one for the release. One is expected per
    // change, so the five points must give different values.
    ASSERT_EQ(sent.size(), path.size() + 1);
    for (size_t i = 0; i < path.size(); i++) {
        EXPECT_EQ(sent[i].GetInt32("be:value", -1), expected[i]);
        EXPECT_EQ(sent[i].GetInt32("marrowfern:channel", -1), 4);
    }
    EXPECT_EQ(sent.back().GetInt32("be:value", -1), 127);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(slider->Value(), 127);
    EXPECT_FLOAT_EQ(slider->Position(), 1.0f);
    fWindow->Unlock();
}

TEST_F(ControlTest, FocusedSliderFollowsArrowPageKeysAndTheWheel)
{
    BSlider* slider = AddFader();
    Show();
    ASSERT_TRUE(fWindow->Lock());
    slider->SetValue(50);
    slider->MakeFocus(true);
    fWindow->Unlock();

    struct Step
    {
        int32 key;
        int32 value;
    };
    // Each value builds on the step before, starting at 50: arrows move by 1 and page keys by 12.
    const Step steps[] = {{B_UP_ARROW, 51},   {B_RIGHT_ARROW, 52}, {B_DOWN_ARROW, 51},
                          {B_LEFT_ARROW, 50}, {B_PAGE_UP, 62},     {B_PAGE_DOWN, 50}};
    for (const Step& step : steps) {
        fDisplay->InjectKey(fWindow, step.key);
        Flush();
        ASSERT_TRUE(fWindow->Lock());
        EXPECT_EQ(slider->Value(), step.value) << step.key;
        fWindow->Unlock();
    }
    // A negative wheel delta raises the value, here from 50 to 51.
    fDisplay->InjectWheel(fWindow, BPoint(24, 100), -1);
    Flush();
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(slider->Value(), 51);
    fWindow->Unlock();
    // Six keys and one wheel step make seven; SetValue(50) adds none.
    EXPECT_EQ(fRecorder.Messages('hoge').size(), 7u);
}

TEST_F(ControlTest, SliderClampsItsValueAndKeepsAVerticalFrame)
{
    BSlider* slider = AddFader();
    ASSERT_TRUE(fWindow->Lock());
    slider->SetValue(500);
    EXPECT_EQ(slider->Value(), 127);
    slider->SetValue(-3);
    EXPECT_EQ(slider->Value(), 0);
    slider->SetPosition(0.5f);
    // Half of 127 is 63.5, which is rounded up.
    EXPECT_EQ(slider->Value(), 64);
    slider->MoveTo(10, 30);
    slider->ResizeTo(28, 170);
    // The preferred size must keep the length set before: 28 x 170 from (10, 30) ends at (38,
    // 200).
    slider->ResizeToPreferred();
    EXPECT_EQ(slider->Frame(), BRect(10, 30, 38, 200));
    fWindow->Unlock();
    // Setting the value from the program sends nothing.
    Show();
    EXPECT_TRUE(fRecorder.Messages('hoge').empty());
}

TEST_F(ControlTest, TabMovesTheFocusAcrossNavigableViews)
{
    BSlider* first = AddFader();
    BCheckBox* second = new BCheckBox(BRect(60, 10, 72, 22), "box", NULL, new BMessage('chck'));
    fWindow->AddChild(second);
    // Its flags lack B_NAVIGABLE, so Tab has to pass over it.
    BView* plain = new BView(BRect(80, 10, 90, 20), "plain", B_FOLLOW_NONE, 0);
    fWindow->AddChild(plain);
    Show();

    // Tab wraps from the last navigable view to the first, and Shift+Tab goes from the first back
    // to the last.
    const struct
    {
        uint32 modifiers;
        BView* focus;
    } steps[] = {{0, first}, {0, second}, {0, first}, {B_SHIFT_KEY, second}};
    for (const auto& step : steps) {
        fDisplay->InjectKey(fWindow, B_TAB, step.modifiers);
        Flush();
        ASSERT_TRUE(fWindow->Lock());
        EXPECT_EQ(fWindow->CurrentFocus(), step.focus);
        fWindow->Unlock();
    }
}

TEST_F(ControlTest, ButtonInvokesOnAClickReleasedInsideAndOnEnter)
{
    BButton* button = new BButton(BRect(10, 10, 89, 34), "ok", "OK", new BMessage('okay'));
    fWindow->AddChild(button);
    Show();
    Click(BPoint(40, 20));
    // Released outside: nothing.
    fDisplay->InjectMouseDown(fWindow, BPoint(40, 20), B_PRIMARY_MOUSE_BUTTON);
    // The pointer leaves the button before the release, which calls the press off and must bring
    // the value back to 0.
    fDisplay->InjectMouseMoved(fWindow, BPoint(150, 150), B_PRIMARY_MOUSE_BUTTON);
    fDisplay->InjectMouseUp(fWindow, BPoint(150, 150));
    Flush();
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(button->Value(), 0);
    // Keys go to the focused view, so Enter reaches the button only after this.
    button->MakeFocus(true);
    fWindow->Unlock();
    fDisplay->InjectKey(fWindow, B_ENTER);
    Flush();
    std::vector<BMessage> sent = fRecorder.Messages('okay');
    // The first click and Enter make two; a third would mean that the release outside had invoked
    // the button.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].GetPointer("source"), static_cast<BControl*>(button));
}
