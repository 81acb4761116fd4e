#include "PopupMenu.h"

#include <algorithm>
#include <chrono>
#include <thread>

std::vector<std::string> PopupMenu::Popups(XServer& server)
{
    std::vector<std::string> popups;
    for (const std::string& window : server.Windows("^$")) {
        XServer::Geometry geometry = server.GeometryOf(window);
        if (geometry.x != 0 || geometry.y != 0 || geometry.width != 1024)
            popups.push_back(window);
    }
    return popups;
}

bool PopupMenu::WaitForNew(XServer& server, const std::vector<std::string>& known,
                           const std::string& shotFile)
{
    fServer = &server;
    fShotFile = shotFile;
    fId.clear();
    for (int i = 0; i < 60 && fId.empty(); i++) {
        for (const std::string& popup : Popups(server)) {
            if (std::find(known.begin(), known.end(), popup) == known.end())
                fId = popup;
        }
        if (fId.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fId.empty())
        return false;
    fGeometry = server.GeometryOf(fId);
    // An empty menu is a few pixels high and has no rows.
    fItemHeight = 0;
    fCount = 0;
    if (fGeometry.height < 10)
        return true;
    // Each item's icon and label leave a few rows of plain background above and below
    // them: the items are the bands of rows with something drawn in them. The popup may
    // show before its first frame is drawn.
    int bands = 0;
    for (int attempt = 0; attempt < 40 && bands == 0; attempt++) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bands = CountBands();
    }
    if (bands == 0)
        return true;
    fItemHeight = (fGeometry.height - 2) / bands;
    fCount = (fGeometry.height - 2) / fItemHeight;
    return true;
}

int PopupMenu::CountBands() const
{
    Screenshot shot;
    if (!shot.Take(fServer->Display(), fId, fShotFile))
        return 0;
    int bands = 0;
    bool inBand = false;
    for (int y = 1; y < fGeometry.height - 1; y++) {
        uint32_t background = shot.At(2, y);
        bool drawn = false;
        for (int x = 16; x < fGeometry.width - 4 && !drawn; x++)
            drawn = shot.At(x, y) != background;
        if (drawn && !inBand)
            bands++;
        inBand = drawn;
    }
    return bands;
}

bool PopupMenu::OpenSubmenu(int index, PopupMenu* submenu) const
{
    std::vector<std::string> open = Popups(*fServer);
    Hover(index);
    return submenu->WaitForNew(*fServer, open, fShotFile + ".submenu.png");
}

void PopupMenu::Hover(int index) const
{
    fServer->XDoTool("mousemove " + std::to_string(ItemX()) + " " + std::to_string(ItemY(index)));
}

void PopupMenu::Choose(int index) const
{
    fServer->XDoTool("mousemove " + std::to_string(ItemX()) + " " + std::to_string(ItemY(index)) +
                     " click 1");
}

bool PopupMenu::Marked(int index) const
{
    Screenshot shot;
    if (!shot.Take(fServer->Display(), fId, fShotFile))
        return false;
    // The tick is drawn in the text colour over columns 4..10 of the item.
    int top = 1 + index * fItemHeight;
    for (int y = top + 2; y < top + fItemHeight - 2; y++) {
        for (int x = 4; x <= 11; x++) {
            if (shot.Grey(x, y) < 80)
                return true;
        }
    }
    return false;
}
