#include "TarvoNumberView.h"

#include <cstdlib>

#include <InputDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

#include "TarvoControllers.h"

TarvoNumberView::TarvoNumberView(BRect frame, const BMessenger& window, uint32 chosen)
    : BView(frame, "number", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE), fWindow(window),
      fChosen(chosen)
{
}

void TarvoNumberView::AttachedToWindow()
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    MakeFocus(true);
}

void TarvoNumberView::Draw(BRect updateRect)
{
    SetHighColor(0, 0, 0);
    DrawString("Controller number (1-119):", BPoint(10, 20));
    BRect field(10, 30, Bounds().right - 10, 52);
    SetHighColor(255, 255, 255);
    FillRect(field);
    SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
    StrokeRect(field);
    SetHighColor(0, 0, 0);
    BString shown(fNumber);
    shown << "_";
    DrawString(shown.String(), BPoint(field.left + 5, field.bottom - 6));
    if (fProblem.Length() > 0) {
        SetHighColor(160, 0, 0);
        DrawString(fProblem.String(), BPoint(10, 70));
    }
}

void TarvoNumberView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes != 1)
        return;
    char key = bytes[0];
    if (key == B_ESCAPE) {
        Window()->PostMessage(B_QUIT_REQUESTED);
        return;
    }
    if (key == B_ENTER) {
        int32 number = fNumber.Length() > 0 ? atoi(fNumber.String()) : -1;
        if (!TarvoControllers::IsOffered(number)) {
            fProblem = "1-119, but not 6, 32, 38 or 98-101";
            Invalidate();
            return;
        }
        BMessage chosen(fChosen);
        chosen.AddInt32("controlNumber", number);
        fWindow.SendMessage(&chosen);
        Window()->PostMessage(B_QUIT_REQUESTED);
        return;
    }
    if (key == B_BACKSPACE) {
        if (fNumber.Length() > 0)
            fNumber.Truncate(fNumber.Length() - 1);
    } else if (key >= '0' && key <= '9' && fNumber.Length() < 3) {
        fNumber << key;
    }
    fProblem = "";
    Invalidate();
}
