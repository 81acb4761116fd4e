#pragma once

#include <vector>

#include <Point.h>
#include <Rect.h>

class BBitmap;
class BMenu;
class BMenuBar;
class BMenuItem;
class BWindow;

namespace BPrivate {

class PopupListener;

// Runs the menus of a window's menu bar on the window's thread: opens each menu as a popup
// surface of the display, follows the pointer (in window coordinates, which may lie outside
// the window) and the keys, and invokes the chosen item.
class MenuTracker
{
public:
    explicit MenuTracker(BWindow* window);
    ~MenuTracker();

    bool IsTracking() const { return fBar != nullptr; }
    // Opens the bar's menu at index; the window's MenusBeginning() runs first.
    void Start(BMenuBar* bar, int32 index, bool fromKeyboard);
    // Closes every menu; the window's MenusEnded() runs after.
    void Stop();

    // Each returns true when the event belonged to the menus.
    bool MouseDown(BPoint where);
    bool MouseUp(BPoint where);
    bool MouseMoved(BPoint where);
    bool KeyDown(int32 key);

    // The popup surfaces, outermost first.
    std::vector<int32> Popups() const;
    // Redraws the open menu that shows this menu, if any.
    void MenuChanged(BMenu* menu);

private:
    struct Open
    {
        BMenu* menu;
        BBitmap* bitmap;
        int32 surface;
        PopupListener* listener;
        BPoint screenOrigin;
    };

    void _OpenSubmenu(BMenuItem* item, BPoint screenWhere);
    void _CloseFrom(size_t level);
    void _Render(const Open& open);
    void _Select(size_t level, int32 index);
    void _SelectBar(int32 index);
    int32 _LevelAt(BPoint screen) const;
    int32 _ItemAt(const Open& open, BPoint screen) const;
    int32 _BarItemAt(BPoint where) const;
    void _Invoke(BMenuItem* item);
    void _MoveSelection(int32 direction);

    BWindow* fWindow;
    BMenuBar* fBar = nullptr;
    std::vector<Open> fOpen;
    bool fPressedOnBar = false;
    bool fMoved = false;
    BPoint fPressWhere;
};

} // namespace BPrivate
