/*
 * Runs a menu session as a small state machine. fBar is set between Start() and Stop(), and the
 * event methods need it, so they may be called only while IsTracking() is true. fOpen is a stack
 * of popups, outermost first, where each level shows a submenu of the level before it; opening
 * pushes a level and closing pops from the deep end. Pointer positions are converted to screen
 * coordinates and matched against the popups before the bar.
 */
#include "MenuTracker.h"

#include <Bitmap.h>
#include <Display.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <SeparatorItem.h>
#include <Window.h>

namespace BPrivate {

MenuTracker::MenuTracker(BWindow* window) : fWindow(window) {}

MenuTracker::~MenuTracker()
{
    _CloseFrom(0);
}

void MenuTracker::Start(BMenuBar* bar, int32 index, bool fromKeyboard)
{
    // A session already running is ended properly, so MenusEnded() is paired with its
    // MenusBeginning().
    if (fBar != nullptr)
        Stop();
    fBar = bar;
    fPressedOnBar = !fromKeyboard;
    fMoved = false;
    // Before any menu is laid out: the window may rebuild its menus here.
    fWindow->MenusBeginning();
    _SelectBar(index);
    // From the keyboard the first item is selected at once; with the mouse nothing is, until the
    // pointer enters the popup.
    if (fromKeyboard && !fOpen.empty())
        _Select(0, 0);
}

void MenuTracker::Stop()
{
    if (fBar == nullptr)
        return;
    _CloseFrom(0);
    fBar->_SetSelected(-1);
    // fBar is cleared before the hook runs, so IsTracking() is already false inside MenusEnded().
    // A second Stop() does nothing.
    fBar = nullptr;
    fWindow->MenusEnded();
}

std::vector<int32> MenuTracker::Popups() const
{
    std::vector<int32> surfaces;
    for (const Open& open : fOpen)
        surfaces.push_back(open.surface);
    return surfaces;
}

void MenuTracker::_Render(const Open& open)
{
    // The menu draws into its bitmap under the lock, and the finished picture is presented after
    // unlocking.
    if (!open.bitmap->Lock())
        return;
    open.menu->Draw(open.menu->Bounds());
    open.bitmap->Unlock();
    fWindow->_PresentPopup(open.surface, open.bitmap);
}

void MenuTracker::MenuChanged(BMenu* menu)
{
    for (size_t level = 0; level < fOpen.size(); level++) {
        if (fOpen[level].menu == menu) {
            // Deeper popups were placed from this menu's old item frames, so they are closed
            // before it is redrawn.
            _CloseFrom(level + 1);
            _Render(fOpen[level]);
        }
    }
}

void MenuTracker::_OpenSubmenu(BMenuItem* item, BPoint screenWhere)
{
    BMenu* menu = item->Submenu();
    if (menu == nullptr || !item->IsEnabled())
        return;
    // The menu must have its final size before the bitmap and the surface are made from its
    // bounds.
    menu->ResizeToPreferred();
    menu->MoveTo(0, 0);
    menu->_SetSelected(-1);
    BRect bounds = menu->Bounds();
    Open open;
    open.menu = menu;
    open.bitmap =
        BBitmap::_CreateScaled(bounds, B_RGB32, true, BPrivate::Display::Default()->Scale());
    open.bitmap->AddChild(menu);
    open.screenOrigin = screenWhere;
    open.listener = nullptr;
    // Bounds include their last pixel: a width of 99 spans 100 pixels, hence the + 1.
    open.surface =
        fWindow->_OpenPopup(screenWhere, bounds.IntegerWidth() + 1, bounds.IntegerHeight() + 1);
    fOpen.push_back(open);
    _Render(open);
}

void MenuTracker::_CloseFrom(size_t level)
{
    while (fOpen.size() > level) {
        // The entry is popped first, so a MenuChanged() for the closing menu no longer finds it.
        // The menu belongs to its item, so it is taken out of the bitmap before the bitmap is
        // deleted.
        Open open = fOpen.back();
        fOpen.pop_back();
        open.menu->_SetSelected(-1);
        open.bitmap->RemoveChild(open.menu);
        fWindow->_ClosePopup(open.surface);
        delete open.bitmap;
    }
}

void MenuTracker::_SelectBar(int32 index)
{
    _CloseFrom(0);
    fBar->_SetSelected(index);
    BMenuItem* item = fBar->ItemAt(index);
    // A bar item without a submenu is only highlighted.
    if (item == nullptr || item->Submenu() == nullptr)
        return;
    BRect frame = item->Frame();
    _OpenSubmenu(item, fBar->ConvertToScreen(BPoint(frame.left, frame.bottom + 1)));
}

void MenuTracker::_Select(size_t level, int32 index)
{
    Open& open = fOpen[level];
    // Staying on the same item returns early, which keeps its open submenu from being closed and
    // reopened on each pointer move. An index of -1 clears the selection.
    if (open.menu->_Selected() == index)
        return;
    _CloseFrom(level + 1);
    open.menu->_SetSelected(index);
    _Render(fOpen[level]);
    BMenuItem* item = open.menu->ItemAt(index);
    if (item != nullptr && item->Submenu() != nullptr) {
        BRect frame = item->Frame();
        _OpenSubmenu(item, fOpen[level].screenOrigin + BPoint(frame.right + 1, frame.top - 1));
    }
}

int32 MenuTracker::_LevelAt(BPoint screen) const
{
    // Deepest first, since a submenu may overlap its parent.
    for (int32 level = int32(fOpen.size()) - 1; level >= 0; level--) {
        const Open& open = fOpen[level];
        if (open.menu->Bounds().Contains(screen - open.screenOrigin))
            return level;
    }
    return -1;
}

int32 MenuTracker::_ItemAt(const Open& open, BPoint screen) const
{
    return open.menu->_ItemAt(screen - open.screenOrigin);
}

int32 MenuTracker::_BarItemAt(BPoint where) const
{
    BPoint local = fBar->ConvertFromScreen(fWindow->ConvertToScreen(where));
    // -2 means outside the bar, which MouseUp() must tell apart from a spot inside the bar with no
    // item.
    if (!fBar->Bounds().Contains(local))
        return -2;
    return fBar->_ItemAt(local);
}

bool MenuTracker::MouseMoved(BPoint where)
{
    BPoint screen = fWindow->ConvertToScreen(where);
    fMoved = true;
    int32 level = _LevelAt(screen);
    if (level >= 0) {
        _Select(level, _ItemAt(fOpen[level], screen));
        return true;
    }
    int32 barItem = _BarItemAt(where);
    // Leaving the bar, or crossing a gap in it, keeps the current menu open.
    if (barItem >= 0 && barItem != fBar->_Selected())
        _SelectBar(barItem);
    return true;
}

bool MenuTracker::MouseDown(BPoint where)
{
    BPoint screen = fWindow->ConvertToScreen(where);
    fMoved = false;
    fPressedOnBar = false;
    // A press in a popup chooses nothing yet; MouseUp() does that.
    if (_LevelAt(screen) >= 0)
        return true;
    int32 barItem = _BarItemAt(where);
    if (barItem >= 0) {
        // Pressing the title of the open menu closes it.
        if (barItem == fBar->_Selected()) {
            Stop();
        } else {
            _SelectBar(barItem);
            fPressedOnBar = true;
        }
        return true;
    }
    // A click outside the menus closes them and does nothing else.
    Stop();
    return true;
}

bool MenuTracker::MouseUp(BPoint where)
{
    BPoint screen = fWindow->ConvertToScreen(where);
    int32 level = _LevelAt(screen);
    if (level >= 0) {
        BMenuItem* item = fOpen[level].menu->ItemAt(_ItemAt(fOpen[level], screen));
        // Releasing on a disabled item or one with a submenu leaves the menus open.
        if (item != nullptr && item->IsEnabled() && item->Submenu() == nullptr)
            _Invoke(item);
        return true;
    }
    // This separates a click from a drag: press and release on the bar leaves the menu open, while
    // dragging from the bar and releasing outside the menus cancels.
    if (_BarItemAt(where) == -2 && fPressedOnBar && fMoved)
        Stop();
    return true;
}

void MenuTracker::_Invoke(BMenuItem* item)
{
    // The menus close and MenusEnded() runs before the message is sent.
    Stop();
    item->Invoke();
}

void MenuTracker::_MoveSelection(int32 direction)
{
    if (fOpen.empty())
        return;
    size_t level = fOpen.size() - 1;
    BMenu* menu = fOpen[level].menu;
    int32 count = menu->CountItems();
    int32 index = menu->_Selected();
    // At most one round of the menu, so the selection stays put when no item can be chosen. With
    // no selection, down begins at the first item and up at the last. Otherwise it wraps: up from
    // 0 in a menu of 4 gives (0 - 1 + 4) % 4 = 3.
    for (int32 step = 0; step < count; step++) {
        index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
        BMenuItem* item = menu->ItemAt(index);
        if (item->IsEnabled() && dynamic_cast<BSeparatorItem*>(item) == nullptr) {
            // Keyboard selection shows a submenu only when asked for (right arrow).
            _CloseFrom(level + 1);
            menu->_SetSelected(index);
            _Render(fOpen[level]);
            return;
        }
    }
}

bool MenuTracker::KeyDown(int32 key)
{
    BMenu* deepest = fOpen.empty() ? nullptr : fOpen.back().menu;
    BMenuItem* selected = deepest != nullptr ? deepest->ItemAt(deepest->_Selected()) : nullptr;
    int32 barCount = fBar->CountItems();
    switch (key) {
    case B_ESCAPE:
        // Escape backs out one level, and ends the session from the outermost one.
        if (fOpen.size() > 1)
            _CloseFrom(fOpen.size() - 1);
        else
            Stop();
        break;
    case B_DOWN_ARROW:
        _MoveSelection(1);
        break;
    case B_UP_ARROW:
        _MoveSelection(-1);
        break;
    case B_RIGHT_ARROW:
        if (selected != nullptr && selected->Submenu() != nullptr) {
            BRect frame = selected->Frame();
            _OpenSubmenu(selected,
                         fOpen.back().screenOrigin + BPoint(frame.right + 1, frame.top - 1));
            _MoveSelection(1);
        } else if (barCount > 0) {
            // Wraps along the bar: from 2 of 3 menus to (2 + 1) % 3 = 0. Left adds barCount first
            // to keep the value from going negative.
            _SelectBar((fBar->_Selected() + 1) % barCount);
            _MoveSelection(1);
        }
        break;
    case B_LEFT_ARROW:
        if (fOpen.size() > 1) {
            _CloseFrom(fOpen.size() - 1);
        } else if (barCount > 0) {
            _SelectBar((fBar->_Selected() + barCount - 1) % barCount);
            _MoveSelection(1);
        }
        break;
    case B_ENTER:
    case B_SPACE:
        if (selected != nullptr && selected->Submenu() != nullptr) {
            BRect frame = selected->Frame();
            _OpenSubmenu(selected,
                         fOpen.back().screenOrigin + BPoint(frame.right + 1, frame.top - 1));
            _MoveSelection(1);
        } else if (selected != nullptr && selected->IsEnabled()) {
            _Invoke(selected);
        }
        break;
    default:
        break;
    }
    return true;
}

} // namespace BPrivate
