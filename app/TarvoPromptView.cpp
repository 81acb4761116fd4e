#include "TarvoPromptView.h"

#include <InterfaceDefs.h>

TarvoPromptView::TarvoPromptView(BRect frame, const char* name)
    : BView(frame, name, B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE)
{
}

void TarvoPromptView::AttachedToWindow()
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    MakeFocus(true);
}

void TarvoPromptView::DrawField(const char* label, const BString& typed)
{
    SetHighColor(0, 0, 0);
    DrawString(label, BPoint(10, 20));
    BRect field(10, 30, Bounds().right - 10, 52);
    SetHighColor(255, 255, 255);
    FillRect(field);
    SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
    StrokeRect(field);
    SetHighColor(0, 0, 0);
    BString shown(typed);
    shown << "_";
    DrawString(shown.String(), BPoint(field.left + 5, field.bottom - 6));
}
