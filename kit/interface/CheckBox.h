#pragma once

#include <Control.h>

// A box that is ticked (value 1) or clear (0), with its label to the right. A click (press
// and release inside) toggles it and invokes; so do the space and enter keys.
class BCheckBox : public BControl
{
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void GetPreferredSize(float* width, float* height) override;

    // The 13 by 13 box, in the view's coordinates.
    BRect BoxFrame() const;

private:
    void _Toggle();

    bool fPressed = false;
};
