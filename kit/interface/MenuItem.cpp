/*
 * Implements a menu entry: its state, its drawing and the sending of its message. A change that
 * can alter the item's size goes through the menu's _ItemsChanged(), while a change of looks alone
 * only invalidates the menu. Draw() paints the background, lets DrawContent() add the label, then
 * adds the mark and the submenu arrow or shortcut. The item works without a menu too, so the code
 * checks fMenu before using it.
 */
#include "MenuItem.h"

#include <cmath>

#include <Menu.h>
#include <Message.h>
#include <Window.h>

// A shortcut always includes B_COMMAND_KEY: 'S' with B_SHIFT_KEY is stored as both modifiers.
// Without a shortcut the modifiers are dropped.
BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr, nullptr), fLabel(label), fShortcut(shortcut),
      fModifiers(shortcut != 0 ? (modifiers | B_COMMAND_KEY) : 0)
{
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BInvoker(message, nullptr, nullptr), fLabel(submenu != nullptr ? submenu->Name() : ""),
      fSubmenu(submenu), fShortcut(0), fModifiers(0)
{
    // The submenu gets its back pointer here, but no parent menu, since this item is not in a menu
    // yet.
    if (submenu != nullptr) {
        submenu->fSuperitem = this;
        submenu->fSuper = nullptr;
    }
}

BMenuItem::~BMenuItem()
{
    // Leaving the menu first keeps it from holding a pointer to a dead item. The submenu goes with
    // the item.
    if (fMenu != nullptr)
        fMenu->RemoveItem(this);
    delete fSubmenu;
}

void BMenuItem::SetLabel(const char* label)
{
    fLabel = label;
    if (fMenu != nullptr)
        fMenu->_ItemsChanged();
}

void BMenuItem::SetEnabled(bool enabled)
{
    if (fEnabled == enabled)
        return;
    fEnabled = enabled;
    if (fMenu != nullptr)
        fMenu->Invalidate();
}

bool BMenuItem::IsEnabled() const
{
    // A disabled menu disables its items without touching their own flags, so they regain their
    // state when the menu is enabled again.
    if (!fEnabled)
        return false;
    return fMenu == nullptr || fMenu->IsEnabled();
}

void BMenuItem::SetMarked(bool marked)
{
    fMarked = marked;
    // In radio mode, marking one item clears its siblings. Their fMarked is written directly,
    // which avoids a virtual call and a redraw for each; the single Invalidate() below covers
    // them. Unmarking leaves the siblings alone, so a radio menu can have no mark.
    if (marked && fMenu != nullptr && fMenu->IsRadioMode()) {
        for (int32 i = 0; i < fMenu->CountItems(); i++) {
            if (fMenu->ItemAt(i) != this)
                fMenu->ItemAt(i)->fMarked = false;
        }
    }
    if (fMenu != nullptr)
        fMenu->Invalidate();
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
    fShortcut = shortcut;
    fModifiers = shortcut != 0 ? (modifiers | B_COMMAND_KEY) : 0;
    if (fMenu != nullptr)
        fMenu->_ItemsChanged();
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers != nullptr)
        *modifiers = fModifiers;
    return fShortcut;
}

bool BMenuItem::IsSelected() const
{
    return fMenu != nullptr && fMenu->_Selected() >= 0 && fMenu->ItemAt(fMenu->_Selected()) == this;
}

status_t BMenuItem::Invoke(BMessage* message)
{
    if (!IsEnabled())
        return B_ERROR;
    // The work is done on a prepared message, so "index" is added to that one and not to the
    // caller's.
    BMessage* copy = _PrepareMessage(message, this);
    if (copy == nullptr)
        return B_BAD_VALUE;
    if (fMenu != nullptr)
        copy->AddInt32("index", fMenu->IndexOf(this));
    // Without a valid target of its own, the item sends to the window that owns the menu bar. On
    // this path the prepared message is deleted here, whether or not sending succeeds.
    if (!Messenger().IsValid()) {
        BWindow* window = fMenu != nullptr ? fMenu->_OwnerWindow() : nullptr;
        if (window == nullptr) {
            delete copy;
            return B_BAD_VALUE;
        }
        status_t status = BMessenger(window).SendMessage(copy);
        delete copy;
        return status;
    }
    return _Send(copy);
}

void BMenuItem::GetContentSize(float* width, float* height)
{
    BFont font;
    // An item outside a menu is measured with a default BFont.
    if (fMenu != nullptr)
        fMenu->GetFont(&font);
    font_height fh;
    font.GetHeight(&fh);
    if (width != nullptr)
        *width = std::ceil(font.StringWidth(fLabel.String()));
    if (height != nullptr)
        *height = std::ceil(fh.ascent + fh.descent);
}

BPoint BMenuItem::ContentLocation() const
{
    if (fMenu != nullptr && fMenu->Layout() == B_ITEMS_IN_ROW)
        return BPoint(fFrame.left + 8, fFrame.top + 2);
    // In a column the content starts 16 from the left, clear of the mark, which Draw() strokes
    // from 4 to 10.
    return BPoint(fFrame.left + 16, fFrame.top + 2);
}

void BMenuItem::DrawContent()
{
    if (fMenu == nullptr)
        return;
    font_height fh;
    fMenu->GetFontHeight(&fh);
    BPoint pen = fMenu->PenLocation();
    // The pen is at the top of the content, while DrawString() takes a baseline: with the pen at y
    // 2 and ascent 11.3 the text is drawn at y 14.
    fMenu->DrawString(fLabel.String(), BPoint(pen.x, pen.y + std::ceil(fh.ascent)));
}

void BMenuItem::Highlight(bool highlight)
{
    if (fMenu != nullptr)
        fMenu->Invalidate(fFrame);
}

void BMenuItem::Draw()
{
    BMenu* menu = fMenu;
    if (menu == nullptr)
        return;
    // A disabled item is not highlighted even when it is the selected one.
    bool selected = IsSelected() && IsEnabled();
    rgb_color background =
        ui_color(selected ? B_MENU_SELECTION_BACKGROUND_COLOR : B_MENU_BACKGROUND_COLOR);
    rgb_color text = ui_color(selected ? B_MENU_SELECTED_ITEM_TEXT_COLOR : B_MENU_ITEM_TEXT_COLOR);
    if (!IsEnabled())
        text = tint_color(background, B_DISABLED_LABEL_TINT);
    menu->PushState();
    menu->SetDrawingMode(B_OP_COPY);
    menu->SetHighColor(background);
    menu->FillRect(fFrame);
    menu->SetHighColor(text);
    menu->SetLowColor(background);
    menu->MovePenTo(ContentLocation());
    DrawContent();
    menu->PopState();

    // A second state is pushed so that colours or modes set by an overriding DrawContent() don't
    // reach the mark and the arrow.
    menu->PushState();
    menu->SetDrawingMode(B_OP_COPY);
    menu->SetHighColor(text);
    float mid = std::floor((fFrame.top + fFrame.bottom) / 2);
    if (fMarked) {
        menu->SetPenSize(2);
        menu->StrokeLine(BPoint(fFrame.left + 4, mid), BPoint(fFrame.left + 6, mid + 2));
        menu->StrokeLine(BPoint(fFrame.left + 6, mid + 2), BPoint(fFrame.left + 10, mid - 3));
        menu->SetPenSize(1);
    }
    if (menu->Layout() != B_ITEMS_IN_ROW) {
        // The arrow takes the shortcut's place when the item has a submenu.
        if (fSubmenu != nullptr) {
            float x = fFrame.right - 10;
            menu->FillTriangle(BPoint(x, mid - 4), BPoint(x + 4, mid), BPoint(x, mid + 4));
        } else if (fShortcut != 0) {
            // Prefixes are prepended in turn, so with both extra modifiers the text reads
            // "Alt+Shift+Ctrl+S". It is right-aligned, ending 8 before the frame's edge.
            BString shortcut("Ctrl+");
            if (fModifiers & B_SHIFT_KEY)
                shortcut.Prepend("Shift+");
            if (fModifiers & B_OPTION_KEY)
                shortcut.Prepend("Alt+");
            shortcut << char(toupper(fShortcut));
            font_height fh;
            menu->GetFontHeight(&fh);
            float width = menu->StringWidth(shortcut.String());
            menu->DrawString(shortcut.String(), BPoint(fFrame.right - 8 - width,
                                                       fFrame.top + 2 + std::ceil(fh.ascent)));
        }
    }
    menu->PopState();
}
