#pragma once

#include <Messenger.h>

class BHandler;
class BLooper;
class BMessage;

// Something that sends a message to a target when it is invoked: a control, a menu item.
class BInvoker
{
public:
    BInvoker();
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = NULL);
    BInvoker(BMessage* message, BMessenger target);
    virtual ~BInvoker();
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    // The invoker owns its message.
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const { return fMessage; }
    uint32 Command() const;

    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = NULL);
    virtual status_t SetTarget(BMessenger messenger);
    bool IsTargetLocal() const { return fMessenger.IsTargetLocal(); }
    BHandler* Target(BLooper** looper = NULL) const;
    BMessenger Messenger() const { return fMessenger; }

    // Sends a copy of message (default: the invoker's own) with "when" (system_time) and
    // "source" (this invoker) added. B_BAD_VALUE without a message.
    virtual status_t Invoke(BMessage* message = NULL);

protected:
    // The copy that Invoke() sends, with "when" and "source" = source; NULL without message.
    BMessage* _PrepareMessage(BMessage* message, const void* source) const;
    status_t _Send(BMessage* message) const;

private:
    BMessage* fMessage = nullptr;
    BMessenger fMessenger;
};
