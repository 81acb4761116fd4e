#pragma once

#include <AppDefs.h>

class BHandler;
class BLooper;
class BMessage;
class BMessageFilter;

typedef filter_result (*filter_hook)(BMessage* message, BHandler** target, BMessageFilter* filter);

// Examines messages before they reach a handler. A filter matches by code (or any code),
// by delivery and by source; for a matching message the looper calls Filter(), which may
// retarget the message or skip it.
class BMessageFilter
{
public:
    BMessageFilter(uint32 what, filter_hook hook = NULL);
    BMessageFilter(message_delivery delivery, message_source source, filter_hook hook = NULL);
    BMessageFilter(message_delivery delivery, message_source source, uint32 what,
                   filter_hook hook = NULL);
    BMessageFilter(const BMessageFilter& other);
    BMessageFilter& operator=(const BMessageFilter& other);
    virtual ~BMessageFilter();

    // Calls the hook (B_DISPATCH_MESSAGE without one).
    virtual filter_result Filter(BMessage* message, BHandler** target);

    message_delivery MessageDelivery() const { return fDelivery; }
    message_source MessageSource() const { return fSource; }
    uint32 Command() const { return fWhat; }
    bool FiltersAnyCommand() const { return fAnyCommand; }
    BLooper* Looper() const { return fLooper; }
    filter_hook FilterFunction() const { return fHook; }

    // Kit internals: whether the filter examines this message, and its owner's looper.
    bool Matches(const BMessage* message) const;
    void SetLooper(BLooper* looper) { fLooper = looper; }

private:
    uint32 fWhat = 0;
    bool fAnyCommand = true;
    message_delivery fDelivery = B_ANY_DELIVERY;
    message_source fSource = B_ANY_SOURCE;
    filter_hook fHook = nullptr;
    BLooper* fLooper = nullptr;
};
