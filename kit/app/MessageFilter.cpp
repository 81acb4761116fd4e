/*
 * Decides whether a filter applies to a message and runs its hook. Matches() tests code, delivery
 * and source; Filter() does not repeat those tests, so a caller asks Matches() first. A criterion
 * that a constructor does not take keeps a value that accepts everything.
 */
#include "MessageFilter.h"

#include "Message.h"

BMessageFilter::BMessageFilter(uint32 what, filter_hook hook)
    : fWhat(what), fAnyCommand(false), fHook(hook)
{
}

BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, filter_hook hook)
    : fAnyCommand(true), fDelivery(delivery), fSource(source), fHook(hook)
{
}

BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, uint32 what,
                               filter_hook hook)
    : fWhat(what), fAnyCommand(false), fDelivery(delivery), fSource(source), fHook(hook)
{
}

// The looper is not copied: the new filter has none until SetLooper() is called.
BMessageFilter::BMessageFilter(const BMessageFilter& other)
    : fWhat(other.fWhat), fAnyCommand(other.fAnyCommand), fDelivery(other.fDelivery),
      fSource(other.fSource), fHook(other.fHook)
{
}

// Leaves this filter's own fLooper as it is, so assigning new criteria does not detach it from its
// looper.
BMessageFilter& BMessageFilter::operator=(const BMessageFilter& other)
{
    fWhat = other.fWhat;
    fAnyCommand = other.fAnyCommand;
    fDelivery = other.fDelivery;
    fSource = other.fSource;
    fHook = other.fHook;
    return *this;
}

BMessageFilter::~BMessageFilter() = default;

filter_result BMessageFilter::Filter(BMessage* message, BHandler** target)
{
    if (fHook == nullptr)
        return B_DISPATCH_MESSAGE;
    return fHook(message, target, this);
}

bool BMessageFilter::Matches(const BMessage* message) const
{
    if (message == nullptr)
        return false;
    if (!fAnyCommand && message->what != fWhat)
        return false;
    // B_ANY_DELIVERY triggers neither this test nor the next, so dropped and programmed messages
    // both pass.
    if (fDelivery == B_DROPPED_DELIVERY && !message->WasDropped())
        return false;
    if (fDelivery == B_PROGRAMMED_DELIVERY && message->WasDropped())
        return false;
    if (fSource == B_REMOTE_SOURCE && !message->IsSourceRemote())
        return false;
    if (fSource == B_LOCAL_SOURCE && message->IsSourceRemote())
        return false;
    return true;
}
