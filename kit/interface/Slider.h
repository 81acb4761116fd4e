#pragma once

#include <Control.h>

enum thumb_style : uint32
{
    B_BLOCK_THUMB = 0,
    B_TRIANGLE_THUMB = 1,
};

enum hash_mark_location : uint32
{
    B_HASH_MARKS_NONE = 0,
    B_HASH_MARKS_TOP = 1,
    B_HASH_MARKS_LEFT = 1,
    B_HASH_MARKS_BOTTOM = 2,
    B_HASH_MARKS_RIGHT = 2,
    B_HASH_MARKS_BOTH = 3,
};

// A control whose value lies between two limits, shown as a thumb on a bar. Pressing
// moves the thumb to the pointer (ValueForPoint) and drags it until the button is
// released; every change while the user moves it sends the modification message, the
// release sends the message. Arrow keys move by the key increment, page keys by a tenth of
// the range, the wheel by the key increment per notch. The look is made of hooks that
// subclasses replace: DrawSlider() calls DrawBar, DrawHashMarks, DrawThumb, DrawFocusMark
// and DrawText in this order.
class BSlider : public BControl
{
public:
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
            int32 maxValue, orientation posture = B_HORIZONTAL,
            thumb_style thumbType = B_BLOCK_THUMB,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_NAVIGABLE | B_WILL_DRAW | B_FRAME_EVENTS);
    ~BSlider() override;

    void AttachedToWindow() override;
    void MessageReceived(BMessage* message) override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void GetPreferredSize(float* width, float* height) override;
    void ResizeToPreferred() override;

    // Clamped to the limits.
    void SetValue(int32 value) override;
    void SetEnabled(bool enabled) override;
    virtual int32 ValueForPoint(BPoint point) const;
    // The value as a fraction 0..1 of the limits.
    virtual void SetPosition(float position);
    float Position() const;

    virtual void SetLimits(int32 minimum, int32 maximum);
    void GetLimits(int32* minimum, int32* maximum) const;
    virtual void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return fModificationMessage; }
    virtual void SetLimitLabels(const char* minLabel, const char* maxLabel);
    const char* MinLimitLabel() const;
    const char* MaxLimitLabel() const;
    virtual void SetHashMarks(hash_mark_location where);
    hash_mark_location HashMarks() const { return fHashMarks; }
    virtual void SetHashMarkCount(int32 count);
    int32 HashMarkCount() const { return fHashMarkCount; }
    virtual void SetKeyIncrementValue(int32 value);
    int32 KeyIncrementValue() const { return fKeyIncrement; }
    virtual void SetOrientation(orientation posture);
    orientation Orientation() const { return fOrientation; }
    virtual void SetStyle(thumb_style style);
    thumb_style Style() const { return fStyle; }
    virtual void SetBarColor(rgb_color color);
    rgb_color BarColor() const { return fBarColor; }
    virtual void UseFillColor(bool useFill, const rgb_color* color = NULL);
    bool FillColor(rgb_color* color) const;
    virtual void SetBarThickness(float thickness);
    float BarThickness() const { return fBarThickness; }

    // The look.
    virtual void DrawSlider();
    virtual void DrawBar();
    virtual void DrawHashMarks();
    virtual void DrawThumb();
    virtual void DrawFocusMark();
    virtual void DrawText();
    virtual BRect BarFrame() const;
    virtual BRect HashMarksFrame() const;
    virtual BRect ThumbFrame() const;

private:
    void _ChangeValue(int32 value);
    void _KeyStep(int32 delta);
    float _TextHeight() const;
    float _LabelHeight() const;

    int32 fMinValue;
    int32 fMaxValue;
    BMessage* fModificationMessage = nullptr;
    orientation fOrientation;
    thumb_style fStyle;
    BString fMinLabel;
    BString fMaxLabel;
    hash_mark_location fHashMarks = B_HASH_MARKS_NONE;
    int32 fHashMarkCount = 0;
    int32 fKeyIncrement = 1;
    rgb_color fBarColor;
    rgb_color fFillColor;
    bool fUseFillColor = false;
    float fBarThickness = 6.0f;
    int32 fValueAtPress = 0;
};
