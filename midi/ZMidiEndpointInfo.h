#pragma once

#include <set>

#include <Mime.h>
#include <Rect.h>
#include <String.h>
#include <SupportDefs.h>

class BBitmap;
class BMessage;

// Bounds of the two icon bitmaps that endpoints publish.
constexpr BRect kMidiLargeIconBounds(0, 0, 31, 31);
constexpr BRect kMidiMiniIconBounds(0, 0, 15, 15);

// What the roster agent knows of one MIDI endpoint: a plain value that owns its copy of the
// endpoint's properties and the two icons decoded from them.
class ZMidiEndpointInfo
{
public:
    ZMidiEndpointInfo();
    // Filled from the roster; keeps only the id when the roster does not know it. Reads the
    // agent's endpoint table for the connections that other records already know.
    explicit ZMidiEndpointInfo(int32 id);
    ZMidiEndpointInfo(const ZMidiEndpointInfo& other);
    ZMidiEndpointInfo& operator=(const ZMidiEndpointInfo& other);
    ~ZMidiEndpointInfo();

    // By group, then by name, both in byte order.
    bool operator<(const ZMidiEndpointInfo& other) const;

    const BString& Name() const { return fName; }
    void SetName(const BString& name) { fName = name; }
    int32 ID() const { return fID; }
    const BString& Type() const { return fType; }
    bool IsProducer() const { return fType == "producer"; }
    bool IsConsumer() const { return fType == "consumer"; }
    bool IsRemote() const { return fLocality == kRemote; }
    bool IsLocal() const { return fLocality == kLocal; }
    bigtime_t Latency() const { return fLatency; }
    void SetLatency(bigtime_t latency) { fLatency = latency; }
    const BString& Group() const { return fGroup; }
    void SetGroup(const BString& group) { fGroup = group; }
    BMessage* Properties() const { return fProperties; }
    bool IsSystemDevice() const { return fIsSystemDevice; }
    // The record's own bitmap for B_LARGE_ICON or B_MINI_ICON; NULL for other sizes.
    BBitmap* Icon(icon_size size) const;

    // Takes a copy and derives the icons and the group ("marrowfern:group_name") from it.
    void SetProperties(const BMessage& properties);
    // Re-reads the properties from the roster; the record is unchanged when that fails.
    void UpdateProperties();
    // Decodes "be:large_icon" and "be:mini_icon"; an absent icon keeps its bitmap.
    void UpdateIcons();

    void Connect(int32 id) { fConnections.insert(id); }
    void Disconnect(int32 id) { fConnections.erase(id); }
    bool IsConnected(int32 id) const { return fConnections.count(id) != 0; }
    // Also writes a debug line with the record's id to the standard error stream.
    int32 CountConnections() const;

private:
    enum : int32
    {
        kUndetermined = 0,
        kRemote = 1,
        kLocal = 2
    };

    void ApplyGrouping();
    void CopyFrom(const ZMidiEndpointInfo& other);

    BString fName;
    int32 fID = -1;
    BString fType;
    int32 fLocality = kUndetermined;
    bigtime_t fLatency = 0;
    BString fGroup;
    BMessage* fProperties;
    BBitmap* fLargeIcon = nullptr;
    BBitmap* fMiniIcon = nullptr;
    bool fIsSystemDevice = false;
    std::set<int32> fConnections;
};
