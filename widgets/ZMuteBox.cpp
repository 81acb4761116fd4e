#include "ZMuteBox.h"

#include <InputDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

ZMuteBox::ZMuteBox(BRect frame, const char* name, BMessage* message, uint32 resizingMode,
                   uint32 flags)
    : BCheckBox(frame, name, B_EMPTY_STRING, message, resizingMode, flags)
{
}

void ZMuteBox::MouseDown(BPoint where)
{
    // The buttons of the press itself: by the time the click ends they are up again.
    int32 buttons = 0;
    BMessage* press = Window() != NULL ? Window()->CurrentMessage() : NULL;
    if (press == NULL || press->FindInt32("buttons", &buttons) != B_OK) {
        BPoint point;
        uint32 held = 0;
        GetMouse(&point, &held, false);
        buttons = int32(held);
    }
    fSolo = (buttons & B_TERTIARY_MOUSE_BUTTON) != 0;
    BCheckBox::MouseDown(where);
}

void ZMuteBox::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsEnabled() && numBytes == 1 && (bytes[0] == 's' || bytes[0] == 'S')) {
        fSolo = true;
        SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
        Invoke();
        return;
    }
    fSolo = false;
    BCheckBox::KeyDown(bytes, numBytes);
}

status_t ZMuteBox::Invoke(BMessage* message)
{
    if (!fSolo)
        return BCheckBox::Invoke(message);
    fSolo = false;
    BMessage copy(message != NULL ? *message : *Message());
    copy.AddBool(kSoloField, true);
    return BCheckBox::Invoke(&copy);
}
