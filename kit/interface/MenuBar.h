#pragma once

#include <Menu.h>

// The row of menus at the top of a window. The first menu bar added to a window becomes its
// key menu bar. With resizeToFit, ResizeToPreferred() gives it the window's width and a
// height that fits the font.
class BMenuBar : public BMenu
{
public:
    BMenuBar(BRect frame, const char* name,
             uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
             menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~BMenuBar() override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void GetPreferredSize(float* width, float* height) override;
};
