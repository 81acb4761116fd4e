/*
 * Draws a menu entry as a thin line of small fixed size that stays disabled.
 */
#include "SeparatorItem.h"

#include <cmath>

#include <Menu.h>

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
    // Calls the base class directly because the override here does nothing.
    BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() {}

// Ignores requests, so the separator cannot be enabled.
void BSeparatorItem::SetEnabled(bool enabled) {}

void BSeparatorItem::GetContentSize(float* width, float* height)
{
    if (width != nullptr)
        *width = 2;
    if (height != nullptr)
        *height = 4;
}

void BSeparatorItem::Draw()
{
    BMenu* menu = Menu();
    if (menu == nullptr)
        return;
    BRect frame = Frame();
    // Floors to a whole row: 10 to 15 gives 12.
    float y = std::floor((frame.top + frame.bottom) / 2);
    menu->PushState();
    menu->SetHighColor(ui_color(B_MENU_BACKGROUND_COLOR));
    menu->FillRect(frame);
    menu->SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_2_TINT));
    menu->StrokeLine(BPoint(frame.left + 2, y), BPoint(frame.right - 2, y));
    menu->PopState();
}
