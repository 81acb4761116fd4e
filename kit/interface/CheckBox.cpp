/*
 * Draws a tick box with its label and toggles it by mouse or key. Unlike a value change, a press
 * only sets fPressed, which shades the box; the value waits for a release inside the view. Both
 * the mouse and key paths end in _Toggle, which changes the value and then invokes.
 */
#include "CheckBox.h"

#include <cmath>

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() {}

// Centres the box vertically: a height of 20 gives top 4 and bottom 16. In a view lower than 12
// the top stays at 0, so the box is cut off at the bottom only.
BRect BCheckBox::BoxFrame() const
{
    BRect bounds = Bounds();
    float top = std::floor((bounds.Height() - 12) / 2);
    if (top < 0)
        top = 0;
    return BRect(0, top, 12, top + 12);
}

void BCheckBox::Draw(BRect updateRect)
{
    BRect box = BoxFrame();
    rgb_color border = ui_color(B_CONTROL_BORDER_COLOR);
    rgb_color fill = ui_color(B_CONTROL_BACKGROUND_COLOR);
    rgb_color mark = ui_color(B_CONTROL_MARK_COLOR);
    if (!IsEnabled()) {
        border = tint_color(border, B_LIGHTEN_1_TINT);
        // Being disabled takes precedence over the pressed shade, so a box disabled in mid-press
        // does not look pressed.
        mark = tint_color(mark, B_DISABLED_MARK_TINT);
    } else if (fPressed) {
        fill = tint_color(fill, B_DARKEN_1_TINT);
    }
    PushState();
    // Mode and pen are set explicitly because the view's current state may differ; PopState puts
    // the caller's values back.
    SetDrawingMode(B_OP_COPY);
    SetPenSize(1);
    SetHighColor(fill);
    FillRect(box);
    SetHighColor(IsFocus() ? ui_color(B_KEYBOARD_NAVIGATION_COLOR) : border);
    StrokeRect(box);
    // Any value other than B_CONTROL_OFF shows the tick. With the box top at 4, it runs from (3,
    // 10) through (5, 12) to (9, 7).
    if (Value() != B_CONTROL_OFF) {
        // The tick: two strokes two pixels thick.
        SetHighColor(mark);
        SetPenSize(2);
        StrokeLine(BPoint(box.left + 3, box.top + 6), BPoint(box.left + 5, box.top + 8));
        StrokeLine(BPoint(box.left + 5, box.top + 8), BPoint(box.left + 9, box.top + 3));
    }
    if (Label() != nullptr && Label()[0] != '\0') {
        font_height height;
        GetFontHeight(&height);
        rgb_color text = ui_color(B_CONTROL_TEXT_COLOR);
        SetHighColor(IsEnabled() ? text : tint_color(text, B_LIGHTEN_1_TINT));
        SetDrawingMode(B_OP_OVER);
        // Aligned to the box rather than the view: a box from 4 to 16 with ascent 11 and descent 3
        // gives 10 + 4 = 14.
        float baseline =
            std::floor((box.top + box.bottom) / 2 + (height.ascent - height.descent) / 2);
        DrawString(Label(), BPoint(box.right + 5, baseline));
    }
    PopState();
}

void BCheckBox::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    SetTracking(true);
    fPressed = true;
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    Invalidate(BoxFrame());
}

void BCheckBox::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
    if (!IsTracking())
        return;
    // Tests the whole view, so the label counts as part of the target. Only crossing its edge
    // causes a redraw.
    bool pressed = Bounds().Contains(where);
    if (pressed != fPressed) {
        fPressed = pressed;
        Invalidate(BoxFrame());
    }
}

void BCheckBox::MouseUp(BPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    // Cleared before the toggle, so code run by Invoke already finds the box released.
    fPressed = false;
    Invalidate(BoxFrame());
    if (Bounds().Contains(where))
        _Toggle();
}

void BCheckBox::_Toggle()
{
    // The value changes before Invoke, so the message carries the new state. Any value other than
    // off turns to off.
    SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
    Invoke();
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsEnabled() && numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        _Toggle();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    float text = std::ceil(fh.ascent + fh.descent);
    // The 5 is the gap between box and label that Draw uses; an empty label takes no gap.
    float labelWidth = Label() != nullptr && Label()[0] != '\0' ? 5 + StringWidth(Label()) : 0;
    if (width != nullptr)
        *width = std::ceil(12 + labelWidth);
    if (height != nullptr)
        *height = std::max(12.0f, text);
}
