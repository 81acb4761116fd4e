#pragma once

#include <Invoker.h>
#include <Rect.h>
#include <String.h>

class BMenu;
class BMessage;

// One entry of a menu: a label with an optional message, shortcut, mark and submenu. The
// menu lays its items out by asking GetContentSize() and draws each with Draw(), which
// calls DrawContent() with the menu's pen at ContentLocation(); subclasses change the
// content through those two hooks.
class BMenuItem : public BInvoker
{
public:
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    // An item that opens submenu (which it owns), labelled with the submenu's name.
    explicit BMenuItem(BMenu* submenu, BMessage* message = NULL);
    ~BMenuItem() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.String(); }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return fMarked; }
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    char Shortcut(uint32* modifiers = NULL) const;

    BMenu* Submenu() const { return fSubmenu; }
    // The menu that holds the item.
    BMenu* Menu() const { return fMenu; }
    // The item's rectangle in its menu's coordinates.
    BRect Frame() const { return fFrame; }
    bool IsSelected() const;

    // Sends the message with "when", "source" (this item) and "index" (its place in the
    // menu) to its target, by default the window of the menu bar it belongs to.
    status_t Invoke(BMessage* message = NULL) override;

    virtual void GetContentSize(float* width, float* height);
    virtual void DrawContent();
    virtual void Draw();
    virtual void Highlight(bool highlight);
    // The top left corner of the content area, in the menu's coordinates.
    BPoint ContentLocation() const;

private:
    friend class BMenu;

    BString fLabel;
    BMenu* fSubmenu = nullptr;
    BMenu* fMenu = nullptr;
    BRect fFrame;
    char fShortcut;
    uint32 fModifiers;
    bool fEnabled = true;
    bool fMarked = false;
};
