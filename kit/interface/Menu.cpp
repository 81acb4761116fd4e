#include "Menu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <MenuItem.h>
#include <MenuTracker.h>
#include <Message.h>
#include <SeparatorItem.h>
#include <Window.h>

namespace {

constexpr float kColumnLeft = 16;  // room for the mark
constexpr float kColumnRight = 12; // after the label
constexpr float kArrowWidth = 20;  // submenu arrow
constexpr float kVerticalPadding = 4;

float ShortcutWidth(const BMenu* menu, const BMenuItem* item)
{
    uint32 mods = 0;
    char key = item->Shortcut(&mods);
    if (key == 0)
        return 0;
    BString text("Ctrl+");
    if (mods & B_SHIFT_KEY)
        text.Prepend("Shift+");
    if (mods & B_OPTION_KEY)
        text.Prepend("Alt+");
    text << char(toupper(key));
    return std::ceil(menu->StringWidth(text.String())) + 16;
}

} // namespace

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fLayout(layout)
{
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout,
             bool resizeToFit)
    : BView(frame, name, resizingMode, flags), fLayout(layout), fResizeToFit(resizeToFit)
{
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenu::~BMenu()
{
    std::vector<BMenuItem*> items;
    items.swap(fItems);
    for (BMenuItem* item : items) {
        item->fMenu = nullptr;
        delete item;
    }
}

void BMenu::AttachedToWindow()
{
    _LayoutItems();
}

// #pragma mark - items

bool BMenu::AddItem(BMenuItem* item)
{
    return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    if (item == nullptr || item->fMenu != nullptr || index < 0 || index > CountItems())
        return false;
    fItems.insert(fItems.begin() + index, item);
    item->fMenu = this;
    if (item->fSubmenu != nullptr)
        item->fSubmenu->fSuper = this;
    _ItemsChanged();
    return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
    return AddItem(submenu, CountItems());
}

bool BMenu::AddItem(BMenu* submenu, int32 index)
{
    if (submenu == nullptr || submenu->fSuperitem != nullptr)
        return false;
    BMenuItem* item = new BMenuItem(submenu);
    if (!AddItem(item, index)) {
        item->fSubmenu = nullptr;
        submenu->fSuperitem = nullptr;
        delete item;
        return false;
    }
    return true;
}

bool BMenu::AddSeparatorItem()
{
    return AddItem(new BSeparatorItem());
}

bool BMenu::RemoveItem(BMenuItem* item)
{
    auto position = std::find(fItems.begin(), fItems.end(), item);
    if (position == fItems.end())
        return false;
    fItems.erase(position);
    item->fMenu = nullptr;
    if (item->fSubmenu != nullptr)
        item->fSubmenu->fSuper = nullptr;
    fSelected = -1;
    _ItemsChanged();
    return true;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
    BMenuItem* item = ItemAt(index);
    if (item != nullptr)
        RemoveItem(item);
    return item;
}

bool BMenu::RemoveItem(BMenu* submenu)
{
    int32 index = IndexOf(submenu);
    if (index < 0)
        return false;
    BMenuItem* item = RemoveItem(index);
    item->fSubmenu = nullptr;
    submenu->fSuperitem = nullptr;
    delete item;
    return true;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
    if (index < 0 || count < 0 || index + count > CountItems())
        return false;
    for (int32 i = 0; i < count; i++) {
        BMenuItem* item = RemoveItem(index);
        if (deleteItems)
            delete item;
    }
    return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[index];
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
    BMenuItem* item = ItemAt(index);
    return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(BMenuItem* item) const
{
    auto position = std::find(fItems.begin(), fItems.end(), item);
    return position == fItems.end() ? -1 : int32(position - fItems.begin());
}

int32 BMenu::IndexOf(BMenu* submenu) const
{
    for (int32 i = 0; i < CountItems(); i++) {
        if (fItems[i]->Submenu() == submenu)
            return i;
    }
    return -1;
}

BMenuItem* BMenu::FindItem(const char* label) const
{
    if (label == nullptr)
        return nullptr;
    for (BMenuItem* item : fItems) {
        if (strcmp(item->Label(), label) == 0)
            return item;
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->FindItem(label))
                return found;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
    for (BMenuItem* item : fItems) {
        if (item->Message() != nullptr && item->Message()->what == command)
            return item;
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->FindItem(command))
                return found;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindMarked() const
{
    for (BMenuItem* item : fItems) {
        if (item->IsMarked())
            return item;
    }
    return nullptr;
}

BMenuItem* BMenu::_FindShortcut(uint32 key, uint32 modifiers) const
{
    for (BMenuItem* item : fItems) {
        uint32 mods = 0;
        char shortcut = item->Shortcut(&mods);
        if (shortcut != 0 && uint32(tolower(shortcut)) == key && mods == modifiers &&
            item->IsEnabled())
            return item;
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->_FindShortcut(key, modifiers))
                return found;
        }
    }
    return nullptr;
}

void BMenu::SetEnabled(bool enabled)
{
    fEnabled = enabled;
    Invalidate();
}

bool BMenu::IsEnabled() const
{
    if (!fEnabled)
        return false;
    return fSuper == nullptr || fSuper->IsEnabled();
}

status_t BMenu::SetTargetForItems(BHandler* target)
{
    status_t result = B_OK;
    for (BMenuItem* item : fItems) {
        status_t status = item->SetTarget(target);
        if (status != B_OK)
            result = status;
    }
    return result;
}

BWindow* BMenu::_OwnerWindow() const
{
    const BMenu* menu = this;
    while (menu->fSuper != nullptr)
        menu = menu->fSuper;
    return menu->Window();
}

// #pragma mark - layout and drawing

void BMenu::_ItemsChanged()
{
    _LayoutItems();
    Invalidate();
    if (BWindow* window = _OwnerWindow()) {
        if (BPrivate::MenuTracker* tracker = window->_ExistingMenuTracker())
            tracker->MenuChanged(this);
    }
}

void BMenu::_LayoutItems()
{
    if (fLayout == B_ITEMS_IN_ROW) {
        float x = 1;
        float height = 0;
        for (BMenuItem* item : fItems) {
            float w = 0;
            float h = 0;
            item->GetContentSize(&w, &h);
            item->fFrame = BRect(x, 0, x + std::ceil(w) + 15, Bounds().bottom - 1);
            x = item->fFrame.right + 1;
            height = std::max(height, std::ceil(h));
        }
        fContentWidth = x;
        fContentHeight = height + kVerticalPadding + 1;
        return;
    }
    float content = 0;
    float extra = kColumnRight;
    for (BMenuItem* item : fItems) {
        float w = 0;
        item->GetContentSize(&w, nullptr);
        content = std::max(content, std::ceil(w));
        if (item->Submenu() != nullptr)
            extra = std::max(extra, kArrowWidth);
        extra = std::max(extra, ShortcutWidth(this, item));
    }
    float right = kColumnLeft + content + extra;
    float y = 1;
    for (BMenuItem* item : fItems) {
        float h = 0;
        item->GetContentSize(nullptr, &h);
        item->fFrame = BRect(1, y, right, y + std::ceil(h) + kVerticalPadding - 1);
        y = item->fFrame.bottom + 1;
    }
    fContentWidth = right + 1;
    fContentHeight = y;
}

void BMenu::GetPreferredSize(float* width, float* height)
{
    _LayoutItems();
    if (width != nullptr)
        *width = std::max(fContentWidth, 20.0f);
    if (height != nullptr)
        *height = std::max(fContentHeight, 6.0f);
}

void BMenu::ResizeToPreferred()
{
    float width = 0;
    float height = 0;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
    _LayoutItems();
}

int32 BMenu::_ItemAt(BPoint where) const
{
    for (int32 i = 0; i < CountItems(); i++) {
        if (fItems[i]->fFrame.Contains(where))
            return dynamic_cast<BSeparatorItem*>(fItems[i]) != nullptr ? -1 : i;
    }
    return -1;
}

void BMenu::_SetSelected(int32 index)
{
    if (index == fSelected)
        return;
    fSelected = index;
    Invalidate();
}

void BMenu::Draw(BRect updateRect)
{
    BRect bounds = Bounds();
    PushState();
    SetHighColor(ui_color(B_MENU_BACKGROUND_COLOR));
    FillRect(bounds);
    SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_3_TINT));
    StrokeRect(bounds);
    PopState();
    for (BMenuItem* item : fItems)
        item->Draw();
}
