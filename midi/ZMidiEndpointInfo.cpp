#include "ZMidiEndpointInfo.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <Bitmap.h>
#include <Message.h>
#include <MidiConsumer.h>
#include <MidiEndpoint.h>
#include <MidiRoster.h>

#include "ZMidiEndpointTable.h"

namespace {

const char* const kSystemDevicePrefix = "/dev/midi/";
const int32 kSystemDevicePrefixLength = 10;

// A copy of an icon that the record owns, or NULL.
BBitmap* CopyIcon(const BBitmap* icon)
{
    return icon != NULL ? new BBitmap(icon, false, false) : NULL;
}

// The icon stored in `properties` under `name`, or NULL when the field is absent or holds
// fewer bytes than the bitmap's pixels.
BBitmap* DecodeIcon(const BMessage& properties, const char* name, type_code type, BRect bounds)
{
    const void* data = NULL;
    ssize_t size = 0;
    if (properties.FindData(name, type, &data, &size) != B_OK)
        return NULL;
    BBitmap* icon = new BBitmap(bounds, B_CMAP8);
    if (size < icon->BitsLength()) {
        delete icon;
        return NULL;
    }
    memcpy(icon->Bits(), data, icon->BitsLength());
    return icon;
}

// The first of these string properties that is set and not empty.
BString FirstString(const BMessage& properties, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        BString value;
        if (properties.FindString(name, &value) == B_OK && !value.IsEmpty())
            return value;
    }
    return BString();
}

bool EntryExists(const char* path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

ZMidiEndpointInfo::ZMidiEndpointInfo() : fProperties(new BMessage) {}

ZMidiEndpointInfo::ZMidiEndpointInfo(int32 id) : fID(id), fProperties(new BMessage)
{
    if (BMidiRoster::MidiRoster() == NULL)
        return;
    BMidiEndpoint* endpoint = BMidiRoster::FindEndpoint(id, false);
    if (endpoint == NULL)
        return;
    fName = endpoint->Name();
    if (endpoint->IsProducer())
        fType = "producer";
    if (endpoint->IsConsumer())
        fType = "consumer";
    if (endpoint->IsRemote())
        fLocality = kRemote;
    else if (endpoint->IsLocal())
        fLocality = kLocal;
    if (BMidiConsumer* consumer = dynamic_cast<BMidiConsumer*>(endpoint))
        fLatency = consumer->Latency();
    endpoint->GetProperties(fProperties);
    UpdateIcons();
    ApplyGrouping();
    for (int32 peer : ZMidiEndpointInfosConnectedTo(fID))
        Connect(peer);
    endpoint->Release();
}

// The group under which the menus list the endpoint. The MIDI services mark a hardware
// port with "kit:hardware" and name its card in "kit:device"; other applications' ports
// are grouped by the name their owner chose, their port group, or the owning client.
void ZMidiEndpointInfo::ApplyGrouping()
{
    bool hardware = false;
    if (fProperties->FindBool("kit:hardware", &hardware) == B_OK && hardware) {
        fIsSystemDevice = true;
        fGroup = FirstString(*fProperties, {"kit:device"});
    } else {
        fGroup =
            FirstString(*fProperties, {"marrowfern:group_name", "kit:port_group", "kit:client"});
    }
    if (fName.Compare(kSystemDevicePrefix, kSystemDevicePrefixLength) == 0 &&
        EntryExists(fName.String())) {
        fIsSystemDevice = true;
        fName.RemoveFirst(kSystemDevicePrefix);
        int32 slash = fName.FindFirst('/');
        fGroup.SetTo(fName.String(), slash < 0 ? fName.Length() : slash);
    }
    if (fGroup.IsEmpty())
        fGroup = fName;
}

ZMidiEndpointInfo::ZMidiEndpointInfo(const ZMidiEndpointInfo& other) : fProperties(NULL)
{
    CopyFrom(other);
}

ZMidiEndpointInfo& ZMidiEndpointInfo::operator=(const ZMidiEndpointInfo& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Makes the copies first and deletes the old message and icons afterwards.
void ZMidiEndpointInfo::CopyFrom(const ZMidiEndpointInfo& other)
{
    BMessage* properties = new BMessage(*other.fProperties);
    BBitmap* largeIcon = CopyIcon(other.fLargeIcon);
    BBitmap* miniIcon = CopyIcon(other.fMiniIcon);
    delete fProperties;
    delete fLargeIcon;
    delete fMiniIcon;
    fProperties = properties;
    fLargeIcon = largeIcon;
    fMiniIcon = miniIcon;

    fName = other.fName;
    fID = other.fID;
    fType = other.fType;
    fLocality = other.fLocality == kRemote ? kRemote : kLocal;
    fLatency = other.fLatency;
    fGroup = other.fGroup;
    fIsSystemDevice = other.fIsSystemDevice;
    fConnections = other.fConnections;
}

ZMidiEndpointInfo::~ZMidiEndpointInfo()
{
    delete fProperties;
    delete fLargeIcon;
    delete fMiniIcon;
}

bool ZMidiEndpointInfo::operator<(const ZMidiEndpointInfo& other) const
{
    int order = strcmp(fGroup.String(), other.fGroup.String());
    if (order != 0)
        return order < 0;
    return strcmp(fName.String(), other.fName.String()) < 0;
}

BBitmap* ZMidiEndpointInfo::Icon(icon_size size) const
{
    switch (size) {
    case B_LARGE_ICON:
        return fLargeIcon;
    case B_MINI_ICON:
        return fMiniIcon;
    default:
        return NULL;
    }
}

void ZMidiEndpointInfo::SetProperties(const BMessage& properties)
{
    BMessage* copy = new BMessage(properties);
    delete fProperties;
    fProperties = copy;
    UpdateIcons();
    // The services' own fields carry the device or client that a port belongs to: a change
    // of its properties (a new icon, say) must not move it out of that group.
    bool hardware = false;
    if (fProperties->FindBool("kit:hardware", &hardware) == B_OK && hardware)
        fGroup = FirstString(*fProperties, {"kit:device"});
    else
        fGroup =
            FirstString(*fProperties, {"marrowfern:group_name", "kit:port_group", "kit:client"});
}

void ZMidiEndpointInfo::UpdateProperties()
{
    if (BMidiRoster::MidiRoster() == NULL)
        return;
    BMidiEndpoint* endpoint = BMidiRoster::FindEndpoint(fID, false);
    if (endpoint == NULL)
        return;
    BMessage properties;
    if (endpoint->GetProperties(&properties) == B_OK)
        *fProperties = properties;
    endpoint->Release();
}

void ZMidiEndpointInfo::UpdateIcons()
{
    if (BBitmap* icon =
            DecodeIcon(*fProperties, "be:large_icon", B_LARGE_ICON_TYPE, kMidiLargeIconBounds)) {
        delete fLargeIcon;
        fLargeIcon = icon;
    }
    if (BBitmap* icon =
            DecodeIcon(*fProperties, "be:mini_icon", B_MINI_ICON_TYPE, kMidiMiniIconBounds)) {
        delete fMiniIcon;
        fMiniIcon = icon;
    }
}

int32 ZMidiEndpointInfo::CountConnections() const
{
    fprintf(stderr, "DEBUG: ID() = %ld\n", (long)fID);
    fflush(stderr);
    return (int32)fConnections.size();
}
