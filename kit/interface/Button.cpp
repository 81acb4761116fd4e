/*
 * Draws a push button and turns mouse and key input into invocations. The control's value doubles
 * as the pressed state: the mouse handlers set it to 1 or 0, and a change invalidates the view so
 * that Draw shows the darker face. A press starts tracking, moves and the release act only while
 * tracking, and a release inside the bounds invokes. Keys invoke directly, without passing through
 * the pressed look.
 */
#include "Button.h"

#include <algorithm>
#include <cmath>

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() {}

void BButton::Draw(BRect updateRect)
{
    BRect bounds = Bounds();
    bool pressed = Value() != 0;
    rgb_color face = ui_color(B_CONTROL_BACKGROUND_COLOR);
    if (pressed)
        face = tint_color(face, B_DARKEN_2_TINT);
    rgb_color border = ui_color(IsFocus() ? B_KEYBOARD_NAVIGATION_COLOR : B_CONTROL_BORDER_COLOR);
    rgb_color text = ui_color(B_CONTROL_TEXT_COLOR);
    if (!IsEnabled()) {
        border = tint_color(border, B_LIGHTEN_1_TINT);
        text = tint_color(text, B_LIGHTEN_1_TINT);
    }
    PushState();
    SetHighColor(face);
    FillRect(bounds);
    SetHighColor(border);
    // Stroked after the fill, which covers the same edge pixels and would hide the border.
    StrokeRect(bounds);
    if (Label() != nullptr) {
        font_height fh;
        GetFontHeight(&fh);
        float x = std::floor((bounds.Width() - StringWidth(Label())) / 2);
        // Centres the text's height about the middle: bounds 0 to 24 with ascent 11 and descent 3
        // put the baseline at 12 + 4 = 16.
        float y = std::floor((bounds.top + bounds.bottom) / 2 + (fh.ascent - fh.descent) / 2);
        SetHighColor(text);
        SetDrawingMode(B_OP_OVER);
        DrawString(Label(), BPoint(x, y));
    }
    PopState();
}

void BButton::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    SetTracking(true);
    // Keeps pointer events coming when the pointer leaves the view, so a release outside still
    // ends the tracking.
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    SetValue(1);
}

void BButton::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
    if (IsTracking())
        SetValue(Bounds().Contains(where) ? 1 : 0);
}

void BButton::MouseUp(BPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    // Reset before Invoke, so the message's "be:value" is 0.
    SetValue(0);
    if (Bounds().Contains(where))
        Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsEnabled() && numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        Invoke();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void BButton::GetPreferredSize(float* width, float* height)
{
    font_height fh;
    GetFontHeight(&fh);
    float label = Label() != nullptr ? StringWidth(Label()) : 0;
    // At least 60 wide: a label of 35.2 gives 36 + 20 = 56, hence 60, while 50.3 gives 71.
    if (width != nullptr)
        *width = std::max(std::ceil(label) + 20, 60.0f);
    if (height != nullptr)
        *height = std::ceil(fh.ascent + fh.descent) + 10;
}
