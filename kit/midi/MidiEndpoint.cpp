#include "MidiEndpoint.h"

#include <Message.h>

#include <algorithm>

#include "MidiRosterState.h"

using BPrivate::MidiRosterState;

BMidiEndpoint::BMidiEndpoint(const char* name, bool isProducer, bool isLocal, int32 id)
    : fID(id >= 0 ? id : MidiRosterState::Default().NewEndpointID()), fIsProducer(isProducer),
      fIsLocal(isLocal), fName(new BString(name != NULL ? name : "")), fProperties(new BMessage)
{
    if (isLocal)
        MidiRosterState::Default().AddLocal(this);
}

BMidiEndpoint::~BMidiEndpoint() {}

bool BMidiEndpoint::_Retire()
{
    return true;
}

const char* BMidiEndpoint::Name() const
{
    std::lock_guard<std::mutex> guard(fLock);
    fNameLent = true;
    return fName->String();
}

void BMidiEndpoint::SetName(const char* name)
{
    if (!fIsLocal)
        return;
    _ReplaceName(name);
    MidiRosterState::Default().Renamed(this);
}

void BMidiEndpoint::_ReplaceName(const char* name)
{
    BString wanted(name != NULL ? name : "");
    std::lock_guard<std::mutex> guard(fLock);
    if (*fName == wanted)
        return;
    // A name that comes back takes its old string again, so the strings kept are never
    // more than the different names handed out.
    auto old =
        std::find_if(fLentNames.begin(), fLentNames.end(),
                     [&](const std::unique_ptr<const BString>& lent) { return *lent == wanted; });
    std::unique_ptr<const BString> next;
    bool nextLent = old != fLentNames.end();
    if (nextLent) {
        next = std::move(*old);
        fLentNames.erase(old);
    } else {
        next.reset(new BString(wanted));
    }
    if (fNameLent)
        fLentNames.push_back(std::move(fName));
    fName = std::move(next);
    fNameLent = nextLent;
}

bool BMidiEndpoint::IsValid() const
{
    return fValid.load();
}

status_t BMidiEndpoint::GetProperties(BMessage* properties) const
{
    if (properties == NULL)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> guard(fLock);
    *properties = *fProperties;
    return B_OK;
}

status_t BMidiEndpoint::SetProperties(const BMessage* properties)
{
    if (properties == NULL)
        return B_BAD_VALUE;
    if (!fIsLocal)
        return B_NOT_ALLOWED;
    {
        std::lock_guard<std::mutex> guard(fLock);
        *fProperties = *properties;
    }
    MidiRosterState::Default().PropertiesChanged(this);
    return B_OK;
}

status_t BMidiEndpoint::Register()
{
    return MidiRosterState::Default().Register(this);
}

status_t BMidiEndpoint::Unregister()
{
    return MidiRosterState::Default().Unregister(this);
}

bool BMidiEndpoint::IsRegistered() const
{
    return fRegistered.load();
}

BMidiEndpoint* BMidiEndpoint::Acquire()
{
    fRefCount.fetch_add(1);
    return this;
}

int32 BMidiEndpoint::Release()
{
    int32 left = fRefCount.fetch_sub(1) - 1;
    if (left == 0) {
        MidiRosterState::Default().Retire(this);
        if (_Retire())
            delete this;
    }
    return left;
}
