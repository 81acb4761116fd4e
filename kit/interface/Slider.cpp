/*
 * Maps an integer between two limits to a thumb on a bar and back. BarFrame() is the shared
 * geometry: ValueForPoint() reads it to turn the pointer into a value, and ThumbFrame() combines
 * it with Position() to place the thumb. Mouse, key and wheel input go through _ChangeValue(),
 * which clamps through SetValue() and sends the modification message only on a real change. Mouse
 * release and key steps can then send the control's own message as well; the wheel does not.
 * Setters that affect the look store a field and invalidate, and drawing recomputes the layout
 * from the fields.
 */
#include "Slider.h"

#include <algorithm>
#include <cmath>

#include <Message.h>
#include <Window.h>

namespace {

constexpr float kThumbLength = 17; // along the bar
constexpr float kThumbDepth = 8;   // added across the bar on both sides
constexpr float kMinimumBar = 32;

} // namespace

// A maximum below the minimum is raised to it, because std::clamp needs ordered limits.
BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, orientation posture, thumb_style thumbType,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fMinValue(minValue),
      fMaxValue(std::max(minValue, maxValue)), fOrientation(posture), fStyle(thumbType),
      fBarColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_4_TINT)),
      fFillColor(ui_color(B_CONTROL_HIGHLIGHT_COLOR))
{
    // Starts at the lower limit, since a range such as 5..10 does not contain 0.
    SetValueNoUpdate(fMinValue);
}

BSlider::~BSlider()
{
    // The slider owns this message; see SetModificationMessage().
    delete fModificationMessage;
}

void BSlider::AttachedToWindow()
{
    BControl::AttachedToWindow();
}

// #pragma mark - value

void BSlider::SetValue(int32 value)
{
    BControl::SetValue(std::clamp(value, fMinValue, fMaxValue));
}

void BSlider::SetEnabled(bool enabled)
{
    BControl::SetEnabled(enabled);
}

float BSlider::Position() const
{
    // Equal limits would divide by zero; the thumb then rests at the low end.
    if (fMaxValue == fMinValue)
        return 0;
    // With limits 10..30, value 15 gives 5 / 20 = 0.25.
    return float(Value() - fMinValue) / float(fMaxValue - fMinValue);
}

void BSlider::SetPosition(float position)
{
    position = std::clamp(position, 0.0f, 1.0f);
    // Rounds to the nearest value: 0.26 of 10..30 is 5.2, which becomes 15.
    SetValue(fMinValue + int32(std::lround(position * float(fMaxValue - fMinValue))));
}

// Inverse of ThumbFrame(): the pointer's distance along the bar becomes a fraction, then a value.
// Vertical sliders measure upwards from the bottom, so the top is the maximum. A bar without
// length yields the minimum.
int32 BSlider::ValueForPoint(BPoint point) const
{
    BRect bar = BarFrame();
    float position;
    if (fOrientation == B_HORIZONTAL)
        position = bar.Width() > 0 ? (point.x - bar.left) / bar.Width() : 0;
    else
        position = bar.Height() > 0 ? (bar.bottom - point.y) / bar.Height() : 0;
    // Points beyond the bar give the nearest limit, so a drag may overshoot the ends.
    position = std::clamp(position, 0.0f, 1.0f);
    return fMinValue + int32(std::lround(position * float(fMaxValue - fMinValue)));
}

void BSlider::SetLimits(int32 minimum, int32 maximum)
{
    fMinValue = minimum;
    fMaxValue = std::max(minimum, maximum);
    // Pulls the current value into the new range: 80 becomes 50 under limits 0..50. No message is
    // sent from here.
    SetValueNoUpdate(std::clamp(Value(), fMinValue, fMaxValue));
    Invalidate();
}

void BSlider::GetLimits(int32* minimum, int32* maximum) const
{
    if (minimum != nullptr)
        *minimum = fMinValue;
    if (maximum != nullptr)
        *maximum = fMaxValue;
}

void BSlider::SetModificationMessage(BMessage* message)
{
    // Setting the same message again must not delete it, or the field would point to freed memory.
    if (message == fModificationMessage)
        return;
    // Takes ownership of the new message, so the caller must not delete it afterwards.
    delete fModificationMessage;
    fModificationMessage = message;
}

void BSlider::SetLimitLabels(const char* minLabel, const char* maxLabel)
{
    fMinLabel = minLabel;
    fMaxLabel = maxLabel;
    Invalidate();
}

const char* BSlider::MinLimitLabel() const
{
    // Returns null for an empty label, which the layout and drawing code take as no label and
    // reserve no space for.
    return fMinLabel.IsEmpty() ? nullptr : fMinLabel.String();
}

const char* BSlider::MaxLimitLabel() const
{
    return fMaxLabel.IsEmpty() ? nullptr : fMaxLabel.String();
}

void BSlider::SetHashMarks(hash_mark_location where)
{
    fHashMarks = where;
    Invalidate();
}

void BSlider::SetHashMarkCount(int32 count)
{
    fHashMarkCount = count;
    Invalidate();
}

void BSlider::SetKeyIncrementValue(int32 value)
{
    // At least 1, so that arrow keys and the wheel can neither stall nor run backwards.
    fKeyIncrement = std::max<int32>(value, 1);
}

void BSlider::SetOrientation(orientation posture)
{
    fOrientation = posture;
    Invalidate();
}

void BSlider::SetStyle(thumb_style style)
{
    fStyle = style;
    Invalidate();
}

void BSlider::SetBarColor(rgb_color color)
{
    fBarColor = color;
    Invalidate();
}

void BSlider::UseFillColor(bool useFill, const rgb_color* color)
{
    fUseFillColor = useFill;
    // A null colour keeps the earlier fill colour, so the fill can be switched on or off alone.
    if (color != nullptr)
        fFillColor = *color;
    Invalidate();
}

bool BSlider::FillColor(rgb_color* color) const
{
    // The caller's colour is left untouched while the fill is off.
    if (color != nullptr && fUseFillColor)
        *color = fFillColor;
    return fUseFillColor;
}

void BSlider::SetBarThickness(float thickness)
{
    fBarThickness = std::max(thickness, 1.0f);
    Invalidate();
}

// A change the user made: sent at once with the modification message.
void BSlider::_ChangeValue(int32 value)
{
    // Compares values after SetValue() because clamping can undo the change: asking for 15 at a
    // maximum of 10 leaves 10 and sends nothing.
    int32 old = Value();
    SetValue(value);
    if (Value() != old && fModificationMessage != nullptr)
        Invoke(fModificationMessage);
}

// #pragma mark - input

void BSlider::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    // Must be saved before _ChangeValue() below moves the value, because MouseUp() compares
    // against it.
    fValueAtPress = Value();
    SetTracking(true);
    // Keeps pointer events coming to this view when the drag leaves its frame.
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY | B_SUSPEND_VIEW_FOCUS);
    _ChangeValue(ValueForPoint(where));
}

void BSlider::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
    if (IsTracking() && IsEnabled())
        _ChangeValue(ValueForPoint(where));
}

void BSlider::MouseUp(BPoint where)
{
    // Ignores a release whose press was not tracked, such as one made while disabled.
    if (!IsTracking())
        return;
    // Tracking ends even if the slider was disabled during the drag; only the last value change is
    // then left out.
    SetTracking(false);
    if (IsEnabled())
        _ChangeValue(ValueForPoint(where));
    // Dragging away and back to the starting value sends no final message, though the modification
    // messages have gone out on the way.
    if (Value() != fValueAtPress && Message() != nullptr)
        Invoke();
}

void BSlider::_KeyStep(int32 delta)
{
    // Needs its own old value since _ChangeValue() does not report a change. A step against a
    // limit sends neither message.
    int32 old = Value();
    _ChangeValue(Value() + delta);
    if (Value() != old && Message() != nullptr)
        Invoke();
}

void BSlider::KeyDown(const char* bytes, int32 numBytes)
{
    if (!IsEnabled() || numBytes < 1) {
        BControl::KeyDown(bytes, numBytes);
        return;
    }
    // A tenth of the range, but at least 1: 0..255 gives 25, while 0..5 would give 0 and make the
    // page keys useless.
    int32 page = std::max<int32>((fMaxValue - fMinValue) / 10, 1);
    switch (uint8(bytes[0])) {
    case B_UP_ARROW:
    case B_RIGHT_ARROW:
        _KeyStep(fKeyIncrement);
        break;
    case B_DOWN_ARROW:
    case B_LEFT_ARROW:
        _KeyStep(-fKeyIncrement);
        break;
    case B_PAGE_UP:
        _KeyStep(page);
        break;
    case B_PAGE_DOWN:
        _KeyStep(-page);
        break;
    case B_HOME:
        // Passed as a difference to reach the limit exactly: from 7 with minimum 2 the step is -5.
        _KeyStep(fMinValue - Value());
        break;
    case B_END:
        _KeyStep(fMaxValue - Value());
        break;
    default:
        BControl::KeyDown(bytes, numBytes);
        break;
    }
}

void BSlider::MessageReceived(BMessage* message)
{
    if (message->what != B_MOUSE_WHEEL_CHANGED || !IsEnabled()) {
        BControl::MessageReceived(message);
        return;
    }
    float delta = 0;
    // Falls back to the horizontal wheel when the vertical delta is absent or zero.
    if (message->FindFloat("be:wheel_delta_y", &delta) != B_OK || delta == 0)
        delta = message->GetFloat("be:wheel_delta_x", 0);
    // The wheel turned towards the user (positive) lowers the value.
    int32 notches = int32(std::lround(delta));
    if (notches == 0)
        notches = delta > 0 ? 1 : -1;
    _ChangeValue(Value() - notches * fKeyIncrement);
}

// #pragma mark - size

float BSlider::_TextHeight() const
{
    font_height height;
    GetFontHeight(&height);
    return std::ceil(height.ascent + height.descent);
}

float BSlider::_LabelHeight() const
{
    // Text plus a gap of 4, or nothing without a label. BarFrame() and GetPreferredSize() both use
    // it, so layout and size agree.
    return Label() != nullptr ? _TextHeight() + 4 : 0;
}

void BSlider::GetPreferredSize(float* width, float* height)
{
    float limits =
        (MinLimitLabel() != nullptr || MaxLimitLabel() != nullptr) ? _TextHeight() + 4 : 0;
    if (fOrientation == B_VERTICAL) {
        // A fader keeps the frame it was given when that is large enough.
        float minimum = kMinimumBar + kThumbLength + _LabelHeight() + limits;
        *width = std::max(Bounds().Width(), fBarThickness + 2 * kThumbDepth);
        *height = std::max(Bounds().Height(), minimum);
        return;
    }
    // The height follows the contents, not the current frame: bar thickness 6 without labels gives
    // 6 + 16 = 22, or 30 with hash marks.
    float minimum = fBarThickness + 2 * kThumbDepth + _LabelHeight() + limits;
    if (fHashMarks != B_HASH_MARKS_NONE)
        minimum += 8;
    *width = std::max(Bounds().Width(), kMinimumBar + kThumbLength);
    *height = minimum;
}

void BSlider::ResizeToPreferred()
{
    float width = 0;
    float height = 0;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

// #pragma mark - look

BRect BSlider::BarFrame() const
{
    BRect bounds = Bounds();
    // The bar stops half a thumb short of each end so that the thumb, centred on a bar end, stays
    // inside the bounds. For horizontal bounds 0..199 the bar runs 8.5..190.5 and the thumb
    // reaches from 1 to 199.
    float half = fBarThickness / 2;
    if (fOrientation == B_VERTICAL) {
        float limits = MaxLimitLabel() != nullptr ? _TextHeight() + 2 : 0;
        float bottomLimits = MinLimitLabel() != nullptr ? _TextHeight() + 2 : 0;
        float mid = std::floor((bounds.left + bounds.right) / 2);
        return BRect(mid - half, bounds.top + _LabelHeight() + limits + kThumbLength / 2,
                     mid + half, bounds.bottom - bottomLimits - kThumbLength / 2);
    }
    float top = bounds.top + _LabelHeight() + kThumbDepth;
    return BRect(bounds.left + kThumbLength / 2, top, bounds.right - kThumbLength / 2,
                 top + fBarThickness);
}

BRect BSlider::HashMarksFrame() const
{
    // Same length as the bar, so marks line up with the thumb's centre; across the bar it is as
    // deep as the thumb.
    BRect bar = BarFrame();
    if (fOrientation == B_VERTICAL)
        return BRect(bar.left - kThumbDepth, bar.top, bar.right + kThumbDepth, bar.bottom);
    return BRect(bar.left, bar.top - kThumbDepth, bar.right, bar.bottom + kThumbDepth);
}

BRect BSlider::ThumbFrame() const
{
    BRect bar = BarFrame();
    // 17 / 2 floors to 8; with inclusive edges, centre - 8 to centre + 8 covers 17 pixels.
    float half = std::floor(kThumbLength / 2);
    if (fOrientation == B_VERTICAL) {
        // Position 0 lies at the bottom, matching ValueForPoint(). Rounding keeps the thumb on
        // whole pixels.
        float y = std::round(bar.bottom - Position() * bar.Height());
        return BRect(bar.left - kThumbDepth, y - half, bar.right + kThumbDepth, y + half);
    }
    float x = std::round(bar.left + Position() * bar.Width());
    return BRect(x - half, bar.top - kThumbDepth, x + half, bar.bottom + kThumbDepth);
}

void BSlider::Draw(BRect updateRect)
{
    // Redraws the whole slider whatever updateRect covers.
    DrawSlider();
}

void BSlider::DrawSlider()
{
    DrawBar();
    DrawHashMarks();
    DrawThumb();
    DrawFocusMark();
    DrawText();
}

void BSlider::DrawBar()
{
    BRect bar = BarFrame();
    PushState();
    SetDrawingMode(B_OP_COPY);
    rgb_color color = IsEnabled() ? fBarColor : tint_color(fBarColor, B_LIGHTEN_1_TINT);
    SetHighColor(color);
    FillRect(bar);
    if (fUseFillColor) {
        // The fill runs from the low end to the middle of the thumb. On a vertical bar the low end
        // is the bottom, so the top edge moves instead of the right one.
        BRect fill = bar;
        BRect thumb = ThumbFrame();
        if (fOrientation == B_VERTICAL)
            fill.top = (thumb.top + thumb.bottom) / 2;
        else
            fill.right = (thumb.left + thumb.right) / 2;
        SetHighColor(fFillColor);
        FillRect(fill);
    }
    SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_3_TINT));
    // Stroked last so that the fill does not cover the outline.
    StrokeRect(bar);
    PopState();
}

void BSlider::DrawHashMarks()
{
    // A single mark would make the division by fHashMarkCount - 1 below a division by zero.
    if (fHashMarks == B_HASH_MARKS_NONE || fHashMarkCount < 2)
        return;
    BRect frame = HashMarksFrame();
    PushState();
    SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_2_TINT));
    for (int32 i = 0; i < fHashMarkCount; i++) {
        // Spreads the marks evenly with one on each end: 5 marks fall at 0, 0.25, 0.5, 0.75 and 1.
        float f = float(i) / float(fHashMarkCount - 1);
        if (fOrientation == B_VERTICAL) {
            float y = std::round(frame.bottom - f * frame.Height());
            // Left shares its bit with top, and right with bottom, so one setting works in both
            // orientations.
            if (fHashMarks & B_HASH_MARKS_LEFT)
                StrokeLine(BPoint(frame.left, y), BPoint(frame.left + 3, y));
            if (fHashMarks & B_HASH_MARKS_RIGHT)
                StrokeLine(BPoint(frame.right - 3, y), BPoint(frame.right, y));
        } else {
            float x = std::round(frame.left + f * frame.Width());
            if (fHashMarks & B_HASH_MARKS_TOP)
                StrokeLine(BPoint(x, frame.top), BPoint(x, frame.top + 3));
            if (fHashMarks & B_HASH_MARKS_BOTTOM)
                StrokeLine(BPoint(x, frame.bottom - 3), BPoint(x, frame.bottom));
        }
    }
    PopState();
}

void BSlider::DrawThumb()
{
    BRect thumb = ThumbFrame();
    PushState();
    SetDrawingMode(B_OP_COPY);
    rgb_color face = ui_color(B_CONTROL_BACKGROUND_COLOR);
    if (!IsEnabled())
        face = tint_color(face, B_LIGHTEN_1_TINT);
    SetHighColor(face);
    // The triangle exists only for horizontal sliders; a vertical one gets the block whatever its
    // style.
    if (fStyle == B_TRIANGLE_THUMB && fOrientation == B_HORIZONTAL) {
        FillTriangle(BPoint(thumb.left, thumb.bottom),
                     BPoint((thumb.left + thumb.right) / 2, thumb.top),
                     BPoint(thumb.right, thumb.bottom));
    } else {
        FillRect(thumb);
        SetHighColor(ui_color(B_CONTROL_BORDER_COLOR));
        StrokeRect(thumb);
    }
    PopState();
}

void BSlider::DrawFocusMark()
{
    if (!IsFocus())
        return;
    BRect thumb = ThumbFrame();
    PushState();
    SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
    // Inset by 2 to stay inside the thumb's border.
    StrokeRect(thumb.InsetByCopy(2, 2));
    PopState();
}

void BSlider::DrawText()
{
    font_height height;
    GetFontHeight(&height);
    BRect bounds = Bounds();
    PushState();
    SetDrawingMode(B_OP_OVER);
    rgb_color text = ui_color(B_CONTROL_TEXT_COLOR);
    SetHighColor(IsEnabled() ? text : tint_color(text, B_LIGHTEN_1_TINT));
    // DrawString() takes a baseline, so the ascent is added to keep the letters below the top
    // edge.
    if (Label() != nullptr)
        DrawString(Label(), BPoint(bounds.left, bounds.top + std::ceil(height.ascent)));
    BRect bar = BarFrame();
    if (fOrientation == B_VERTICAL) {
        // Half a thumb above the bar is the thumb's highest reach; the further 2 and the descent
        // keep the text clear of it, in the strip BarFrame() reserves.
        if (MaxLimitLabel() != nullptr)
            DrawString(MaxLimitLabel(), BPoint(bounds.left, bar.top - kThumbLength / 2 - 2 -
                                                                std::ceil(height.descent)));
        if (MinLimitLabel() != nullptr)
            DrawString(MinLimitLabel(),
                       BPoint(bounds.left, bounds.bottom - std::ceil(height.descent)));
    } else {
        // Raised by the descent so that letters reaching below the baseline stay within the
        // bounds.
        float y = bounds.bottom - std::ceil(height.descent);
        if (MinLimitLabel() != nullptr)
            DrawString(MinLimitLabel(), BPoint(bounds.left, y));
        // Subtracting the string's width aligns the maximum label with the right edge.
        if (MaxLimitLabel() != nullptr)
            DrawString(MaxLimitLabel(), BPoint(bounds.right - StringWidth(MaxLimitLabel()), y));
    }
    PopState();
}
