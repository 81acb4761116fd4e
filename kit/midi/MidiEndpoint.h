#pragma once

#include <String.h>
#include <SupportDefs.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class BMessage;

namespace BPrivate {
class MidiRosterState;
}

// A MIDI producer or consumer, of this process (local) or of another program (remote).
// Endpoints are reference counted: whoever creates a local endpoint, or gets one from the
// roster, holds one reference and gives it back with Release(); at the last release the
// endpoint is unregistered, disconnected and deleted. Never delete an endpoint directly.
class BMidiEndpoint
{
public:
    // The id is unique for the life of the process; local endpoints have one from their
    // construction on.
    int32 ID() const { return fID; }
    // What the endpoint's owner named it; "" for an unnamed endpoint. Safe on any thread:
    // the characters returned stay as they are for as long as the endpoint lives, even when
    // it is renamed meanwhile (Name() then gives the new name).
    const char* Name() const;
    // Renames a local endpoint (published to every application when it is registered);
    // remote endpoints keep their name.
    void SetName(const char* name);

    bool IsProducer() const { return fIsProducer; }
    bool IsConsumer() const { return !fIsProducer; }
    bool IsLocal() const { return fIsLocal; }
    bool IsRemote() const { return !fIsLocal; }
    // False for a remote endpoint that its program has taken away.
    bool IsValid() const;

    // A copy of the endpoint's properties; B_BAD_VALUE for NULL.
    status_t GetProperties(BMessage* properties) const;
    // Replaces a local endpoint's properties; they are published to every application
    // (B_MIDI_CHANGED_PROPERTIES). B_BAD_VALUE for NULL, B_NOT_ALLOWED on a remote endpoint.
    status_t SetProperties(const BMessage* properties);

    // Makes a local endpoint visible to other applications (and to the roster's lookups).
    status_t Register();
    status_t Unregister();
    bool IsRegistered() const;

    // Reference counting; Release() returns the count left.
    BMidiEndpoint* Acquire();
    int32 Release();

protected:
    BMidiEndpoint(const char* name, bool isProducer, bool isLocal, int32 id = -1);
    virtual ~BMidiEndpoint();

    // Called on the releasing thread at the last Release(), before the endpoint is deleted,
    // while the object is still whole: the subclass stops what runs on its behalf. False
    // when the subclass deletes the endpoint itself later (see BMidiLocalConsumer).
    virtual bool _Retire();

private:
    BMidiEndpoint(const BMidiEndpoint&) = delete;
    BMidiEndpoint& operator=(const BMidiEndpoint&) = delete;

    friend class BPrivate::MidiRosterState;

    void _ReplaceName(const char* name);

    const int32 fID;
    const bool fIsProducer;
    const bool fIsLocal;
    std::atomic<int32> fRefCount{1};
    std::atomic<bool> fRegistered{false};
    std::atomic<bool> fHasPort{false}; // the service publishes it (registered, or connected out)
    std::atomic<bool> fValid{true};

    mutable std::mutex fLock; // guards the name and the properties
    // Never changed in place: a rename puts a new string in its place, and one that Name()
    // has handed out is kept until the endpoint goes, since a caller may still read it.
    std::unique_ptr<const BString> fName;
    mutable bool fNameLent = false;
    std::vector<std::unique_ptr<const BString>> fLentNames;
    std::unique_ptr<BMessage> fProperties;
};
