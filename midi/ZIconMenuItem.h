#pragma once

#include <MenuItem.h>
#include <String.h>

class BBitmap;
class BMenu;
class BMessage;

// A menu item with a small icon to the left of its label. The item owns the icon.
class ZIconMenuItem : public BMenuItem
{
public:
    ZIconMenuItem(const char* label, BMessage* message, BBitmap* icon, char shortcut = 0,
                  uint32 modifiers = 0);
    ZIconMenuItem(const BString& label, BMessage* message, BBitmap* icon, char shortcut = 0,
                  uint32 modifiers = 0);
    // An item that opens the submenu, labelled with the submenu's name.
    ZIconMenuItem(BMenu* submenu, BMessage* message, BBitmap* icon);
    virtual ~ZIconMenuItem();

    virtual void GetContentSize(float* width, float* height);
    virtual void DrawContent();

    BBitmap* Icon() const { return fIcon; }

private:
    BBitmap* fIcon;
};
