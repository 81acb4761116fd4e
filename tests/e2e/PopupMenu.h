#pragma once

#include <string>
#include <vector>

#include "Screenshot.h"
#include "XServer.h"

// An open menu as the X server shows it: a borderless popup window of its own, one row per
// item (the rows are measured by hovering the first), a tick at the left of marked items.
class PopupMenu
{
public:
    // The popup windows now shown (visible windows without a name, other than the root).
    static std::vector<std::string> Popups(XServer& server);
    // Waits until a popup other than those in `known` is shown and measures it.
    bool WaitForNew(XServer& server, const std::vector<std::string>& known,
                    const std::string& shotFile);

    int Count() const { return fCount; }
    const XServer::Geometry& Geometry() const { return fGeometry; }
    // Screen coordinates of an item's middle (a little right of the tick).
    int ItemX() const { return fGeometry.x + 24; }
    int ItemY(int index) const { return fGeometry.y + 1 + index * fItemHeight + fItemHeight / 2; }
    void Hover(int index) const;
    // Hovers an entry that holds a submenu and measures the submenu.
    bool OpenSubmenu(int index, PopupMenu* submenu) const;
    void Choose(int index) const;
    bool Marked(int index) const;

private:
    int CountBands() const;

    XServer* fServer = nullptr;
    std::string fId;
    std::string fShotFile;
    XServer::Geometry fGeometry;
    int fItemHeight = 0;
    int fCount = 0;
};
