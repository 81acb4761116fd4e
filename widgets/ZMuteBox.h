#pragma once

#include <CheckBox.h>

// A channel's mute box. Besides a plain click it offers a solo that no window manager takes
// for itself (many take Alt+click to move windows): a click with the middle button, or the
// S key while the box has the focus. Its message then carries kSoloField (true).
class ZMuteBox : public BCheckBox
{
public:
    static constexpr const char* kSoloField = "marrowfern:solo";

    ZMuteBox(BRect frame, const char* name, BMessage* message, uint32 resizingMode, uint32 flags);

    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    status_t Invoke(BMessage* message = NULL) override;

private:
    bool fSolo = false;
};
