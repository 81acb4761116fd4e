#include "ZMidiRosterAgent.h"

#include <cstring>
#include <map>
#include <vector>

#include <Bitmap.h>
#include <Menu.h>
#include <Message.h>
#include <Mime.h>

#include "ZIconMenuItem.h"
#include "ZMidiEndpointInfo.h"
#include "ZMidiEndpointTable.h"
#include "ZMidiServiceItem.h"

// The header's extern declaration must stay included here: a const array at namespace scope
// otherwise has internal linkage, and other files could not link to it.
const uint8 kMidiMiniIcon[256] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0x00, 0x3F, 0x00, 0x00, 0x3F, 0x3F, 0x00, 0x00, 0x3F, 0x00, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0xFF, 0xFF,
    0xFF, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0xFF,
    0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
    0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00,
    0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00,
    0x00, 0x3F, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x3F, 0x00,
    0x00, 0x3F, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x3F, 0x00,
    0xFF, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0xFF,
    0xFF, 0x00, 0x3F, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x3F, 0x00, 0xFF,
    0xFF, 0xFF, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

namespace {

// What a menu item needs of one record, copied while the table is locked.
struct PortEntry
{
    int32 id;
    BString name;
    BString group;
    // Copying an entry copies this pointer, not the bitmap, and the entry never deletes it.
    // MakePortIcon() passes it on to the menu item, so it may be called once per entry.
    BBitmap* miniIcon; // a copy, or NULL
    bool isSystemDevice;
    bool connected;
};

// Group names that differ only in letter case share one submenu.
struct BString_ILess
{
    bool operator()(const BString& a, const BString& b) const { return a.ICompare(b) < 0; }
};

typedef std::map<BString, std::vector<ZIconMenuItem*>, BString_ILess> GroupMap;

bool IsListed(const ZMidiEndpointInfo& record, const BString& type, uint32 flags)
{
    // An empty `type` lists nothing, since records without a type are dropped before the
    // comparison.
    if (record.Name().IsEmpty() || record.Name() == "<anonymous>" || record.Type().IsEmpty() ||
        record.Type() != type)
        return false;
    if (record.IsRemote() && (flags & kRemotePorts) == 0)
        return false;
    if (record.IsLocal() && (flags & kLocalPorts) == 0)
        return false;
    return true;
}

// A copy of a port's mini icon that carries its large icon, the same drawing at twice the
// size, for screens of two pixels per unit; NULL without a mini icon.
BBitmap* MiniIconWithLargeForm(const BBitmap* mini, const BBitmap* large)
{
    if (mini == NULL)
        return NULL;
    BBitmap* icon = new BBitmap(mini, false, false);
    if (large != NULL)
        icon->AddScaledForm(new BBitmap(large, false, false));
    return icon;
}

// The first pass copies only what the items need, so the table is not held while icons
// are looked up and items made.
std::vector<PortEntry> CollectPorts(const BString& type, int32 id, uint32 flags)
{
    std::vector<PortEntry> ports;
    ZMidiEndpointInfosForEach([&](int32 key, const ZMidiEndpointInfo& record) {
        if (!IsListed(record, type, flags))
            return;
        ports.push_back({key, record.Name(), record.Group(),
                         MiniIconWithLargeForm(record.Icon(B_MINI_ICON), record.Icon(B_LARGE_ICON)),
                         record.IsSystemDevice(), record.IsConnected(id)});
    });
    return ports;
}

BBitmap* MakePortIcon(const PortEntry& port)
{
    if (port.miniIcon != NULL)
        return port.miniIcon;
    // Without an icon of its own a system device gets the built-in drawing, any other port the
    // MIME database's generic application icon.
    BBitmap* icon = new BBitmap(kMidiMiniIconBounds, B_CMAP8);
    if (port.isSystemDevice) {
        // One copy suffices: a row of 16 one-byte pixels already meets the bitmap's four-byte row
        // alignment, so there is no padding to skip.
        memcpy(icon->Bits(), kMidiMiniIcon, sizeof(kMidiMiniIcon));
        return icon;
    }
    BMimeType application(B_APP_MIME_TYPE);
    application.GetIcon(icon, B_MINI_ICON);
    BBitmap* large = new BBitmap(kMidiLargeIconBounds, B_CMAP8);
    // The large bitmap is handed to the icon only when it was filled; otherwise it is still owned
    // here and must be deleted.
    if (application.GetIcon(large, B_LARGE_ICON) == B_OK)
        icon->AddScaledForm(large);
    else
        delete large;
    return icon;
}

BMessage* MakeRequest(const PortEntry& port, const BString& type, int32 id)
{
    bool producer = type == "producer";
    return ZMidiRosterAgent::NewRequest(!port.connected, producer ? port.id : id,
                                        producer ? id : port.id, type.String());
}

// Appends a group's items to the menu: loose when the group has no name or only an item
// of its own name, otherwise in a submenu under an item with the first item's icon.
void AddGroup(BMenu& menu, const BString& group, const std::vector<ZIconMenuItem*>& items)
{
    // A group "Mixer" holding just the item "Mixer" stays loose, while "Synth" with "Synth A" and
    // "Synth B" becomes a submenu. Reading items[0] relies on the group having at least one item,
    // which holds because groups are created by adding one.
    if (group.IsEmpty() || (items.size() == 1 && group == items[0]->Label())) {
        for (ZIconMenuItem* item : items)
            menu.AddItem(item);
        return;
    }
    BMenu* submenu = new BMenu(group.String(), B_ITEMS_IN_COLUMN);
    const BBitmap* firstIcon = items[0]->Icon();
    ZIconMenuItem* groupItem = new ZIconMenuItem(
        submenu, NULL, firstIcon != NULL ? new BBitmap(firstIcon, false, false) : NULL);
    menu.AddItem(groupItem);
    bool marked = false;
    for (ZIconMenuItem* item : items) {
        submenu->AddItem(item);
        marked = marked || item->IsMarked();
    }
    // One connected port marks the whole group, so the connection shows without opening the
    // submenu.
    groupItem->SetMarked(marked);
}

} // namespace

void ZMidiRosterAgent::CreatePortsMenu(BMenu& menu, const BString& type, int32 id, uint32 flags)
{
    GroupMap groups;
    for (const PortEntry& port : CollectPorts(type, id, flags)) {
        ZIconMenuItem* item = new ZIconMenuItem(port.name, NULL, MakePortIcon(port), 0, 0);
        // The first spelling met becomes the key and thus the submenu's label: "Synth" followed by
        // "SYNTH" gives one submenu, "Synth". The empty name sorts first, which puts ungrouped
        // ports at the top.
        groups[port.group].push_back(item);
        item->SetMarked(port.connected);
        item->SetMessage(MakeRequest(port, type, id));
        item->SetTarget(this, NULL);
    }
    for (const auto& [group, items] : groups)
        AddGroup(menu, group, items);
    // Local ports do not depend on the service, so a menu of those alone never gets this item.
    if (flags & kRemotePorts)
        ZMidiServiceItem::AddIfWaiting(menu);
}

void ZMidiRosterAgent::CreateProducerMenu(BMenu& menu, int32 id, uint32 flags)
{
    CreatePortsMenu(menu, "producer", id, flags);
}

void ZMidiRosterAgent::CreateConsumerMenu(BMenu& menu, int32 id, uint32 flags)
{
    CreatePortsMenu(menu, "consumer", id, flags);
}
