#include "TarvoNameView.h"

#include <InputDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

#include "TarvoMixMessages.h"
#include "TarvoMixStore.h"

namespace {

constexpr int32 kLongestName = 64;

} // namespace

TarvoNameView::TarvoNameView(BRect frame, const BString& name, const BMessenger& mixer)
    : BView(frame, "name", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE), fName(name), fMixer(mixer)
{
}

void TarvoNameView::AttachedToWindow()
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    MakeFocus(true);
}

void TarvoNameView::Draw(BRect updateRect)
{
    SetHighColor(0, 0, 0);
    DrawString("Save the mix as:", BPoint(10, 20));
    BRect field(10, 30, Bounds().right - 10, 52);
    SetHighColor(255, 255, 255);
    FillRect(field);
    SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
    StrokeRect(field);
    SetHighColor(0, 0, 0);
    BString shown(fName);
    shown << "_";
    DrawString(shown.String(), BPoint(field.left + 5, field.bottom - 6));
}

void TarvoNameView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes != 1)
        return;
    char key = bytes[0];
    if (key == B_ENTER) {
        if (!TarvoMixStore::IsValidName(fName.String()))
            return;
        BMessage save(kSaveMix);
        save.AddString(kMixNameField, fName.String());
        fMixer.SendMessage(&save);
        Window()->PostMessage(B_QUIT_REQUESTED);
        return;
    }
    if (key == B_ESCAPE) {
        Window()->PostMessage(B_QUIT_REQUESTED);
        return;
    }
    if (key == B_BACKSPACE) {
        if (fName.Length() > 0)
            fName.Truncate(fName.Length() - 1);
    } else if (fName.Length() < kLongestName) {
        BString longer(fName);
        longer << key;
        // Each character on its own must be one a name may hold (a leading dot excepted).
        BString probe("x");
        probe << key;
        if (TarvoMixStore::IsValidName(probe.String()))
            fName = longer;
    }
    Invalidate();
}
