/*
 * Draws a menu bar and turns a mouse press on one of its items into a menu tracking session.
 * Attaching and detaching keep the window's key menu bar pointer from outliving the bar's stay in
 * that window. Drawing and hit testing both lay the items out first, because they depend on
 * current item frames.
 */
#include "MenuBar.h"

#include <cmath>

#include <MenuItem.h>
#include <MenuTracker.h>
#include <Window.h>

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout, resizeToFit)
{
}

BMenuBar::~BMenuBar() {}

void BMenuBar::AttachedToWindow()
{
    BMenu::AttachedToWindow();
    if (Window()->KeyMenuBar() == nullptr)
        Window()->SetKeyMenuBar(this);
}

void BMenuBar::DetachedFromWindow()
{
    if (Window()->KeyMenuBar() == this)
        Window()->SetKeyMenuBar(nullptr);
}

void BMenuBar::GetPreferredSize(float* width, float* height)
{
    // The base class fills locals, so a caller may pass NULL for either result.
    float contentWidth = 0;
    float contentHeight = 0;
    BMenu::GetPreferredSize(&contentWidth, &contentHeight);
    font_height fh;
    GetFontHeight(&fh);
    // With ascent 11.2 and descent 3.1 the minimum height is ceil(14.3) + 6 = 21.
    float fontHeight = std::ceil(fh.ascent + fh.descent) + 6;
    if (width != nullptr)
        *width = ResizeToFit() && Window() != nullptr ? Window()->Bounds().Width() : contentWidth;
    if (height != nullptr)
        *height = std::max(contentHeight, fontHeight);
}

void BMenuBar::Draw(BRect updateRect)
{
    _LayoutItems();
    BRect bounds = Bounds();
    PushState();
    SetHighColor(ui_color(B_MENU_BACKGROUND_COLOR));
    FillRect(bounds);
    SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_2_TINT));
    StrokeLine(BPoint(bounds.left, bounds.bottom), BPoint(bounds.right, bounds.bottom));
    PopState();
    for (int32 i = 0; i < CountItems(); i++)
        ItemAt(i)->Draw();
}

void BMenuBar::MouseDown(BPoint where)
{
    _LayoutItems();
    int32 index = _ItemAt(where);
    // A press between items starts nothing.
    if (index < 0 || Window() == nullptr)
        return;
    Window()->_MenuTracker()->Start(this, index, false);
}
