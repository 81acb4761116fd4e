#include "ZIconMenuItem.h"

#include <Bitmap.h>
#include <Menu.h>

namespace {

// Room for a 16-pixel icon and a gap of 4 before the label.
const float kIconSpace = 20.0f;
const float kExtraHeight = 3.0f;
const float kIconTop = 2.0f;

} // namespace

ZIconMenuItem::ZIconMenuItem(const char* label, BMessage* message, BBitmap* icon, char shortcut,
                             uint32 modifiers)
    : BMenuItem(label, message, shortcut, modifiers), fIcon(icon)
{
}

ZIconMenuItem::ZIconMenuItem(const BString& label, BMessage* message, BBitmap* icon, char shortcut,
                             uint32 modifiers)
    : BMenuItem(label.String(), message, shortcut, modifiers), fIcon(icon)
{
}

ZIconMenuItem::ZIconMenuItem(BMenu* submenu, BMessage* message, BBitmap* icon)
    : BMenuItem(submenu, message), fIcon(icon)
{
}

ZIconMenuItem::~ZIconMenuItem()
{
    delete fIcon;
}

void ZIconMenuItem::GetContentSize(float* width, float* height)
{
    BMenuItem::GetContentSize(width, height);
    if (width != NULL)
        *width += kIconSpace;
    if (height != NULL)
        *height += kExtraHeight;
}

void ZIconMenuItem::DrawContent()
{
    BMenu* menu = Menu();
    if (menu == NULL)
        return;
    BPoint location = ContentLocation();
    menu->MovePenTo(location.x + kIconSpace, location.y);
    BMenuItem::DrawContent();
    if (fIcon == NULL)
        return;
    menu->SetDrawingMode(IsEnabled() ? B_OP_OVER : B_OP_BLEND);
    menu->DrawBitmapAsync(fIcon, BPoint(location.x, Frame().top + kIconTop));
}
