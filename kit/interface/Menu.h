#pragma once

#include <vector>

#include <View.h>

class BMenuItem;
class BWindow;

namespace BPrivate {
class MenuTracker;
}

enum menu_layout : uint32
{
    B_ITEMS_IN_ROW = 0,
    B_ITEMS_IN_COLUMN = 1,
    B_ITEMS_IN_MATRIX = 2,
};

// A list of items, laid out in a column (a popup menu) or a row (a menu bar). A menu owns
// its items; an item owns its submenu. Menus of a window's menu bar open as popups of the
// display when the user clicks the bar.
class BMenu : public BView
{
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BMenu() override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void GetPreferredSize(float* width, float* height) override;
    void ResizeToPreferred() override;

    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    bool AddItem(BMenu* submenu);
    bool AddItem(BMenu* submenu, int32 index);
    bool AddSeparatorItem();
    bool RemoveItem(BMenuItem* item);
    BMenuItem* RemoveItem(int32 index);
    bool RemoveItem(BMenu* submenu);
    bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

    BMenuItem* ItemAt(int32 index) const;
    BMenu* SubmenuAt(int32 index) const;
    int32 CountItems() const { return int32(fItems.size()); }
    int32 IndexOf(BMenuItem* item) const;
    int32 IndexOf(BMenu* submenu) const;
    // By label or by message code, searching the submenus too.
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindItem(uint32 command) const;
    BMenuItem* FindMarked() const;

    BMenu* Supermenu() const { return fSuper; }
    BMenuItem* Superitem() const { return fSuperitem; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    virtual status_t SetTargetForItems(BHandler* target);
    virtual void SetRadioMode(bool on) { fRadioMode = on; }
    bool IsRadioMode() const { return fRadioMode; }
    menu_layout Layout() const { return fLayout; }

    // Kit internals.
    BMenuItem* _FindShortcut(uint32 key, uint32 modifiers) const;
    // The window of the menu bar this menu belongs to, or NULL.
    BWindow* _OwnerWindow() const;
    void _LayoutItems();
    int32 _ItemAt(BPoint where) const;
    int32 _Selected() const { return fSelected; }
    void _SetSelected(int32 index);

protected:
    BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout,
          bool resizeToFit);
    bool ResizeToFit() const { return fResizeToFit; }

private:
    friend class BMenuItem;

    void _ItemsChanged();
    float _ItemHeightPadding() const;

    std::vector<BMenuItem*> fItems;
    BMenu* fSuper = nullptr;
    BMenuItem* fSuperitem = nullptr;
    menu_layout fLayout;
    bool fEnabled = true;
    bool fRadioMode = false;
    bool fResizeToFit = true;
    int32 fSelected = -1;
    float fContentWidth = 0;
    float fContentHeight = 0;
};
