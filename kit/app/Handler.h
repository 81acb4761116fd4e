#pragma once

#include <List.h>
#include <Messenger.h>
#include <OS.h>
#include <String.h>

class BLooper;
class BMessage;
class BMessageFilter;

namespace BPrivate {
struct ObserverList;
}

// An object that receives messages in a looper. Handlers form chains: a message a handler
// does not handle goes to its next handler (the interface kit links a view to its parent
// and the top view to its window).
class BHandler
{
public:
    explicit BHandler(const char* name = NULL);
    virtual ~BHandler();
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // Passes the message to the next handler; at the end of the chain a sender waiting for
    // a reply gets B_MESSAGE_NOT_UNDERSTOOD.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return fLooper; }
    void SetName(const char* name);
    const char* Name() const;
    virtual void SetNextHandler(BHandler* handler);
    BHandler* NextHandler() const { return fNextHandler; }

    // Filters examined before each message reaches this handler; the handler owns them.
    virtual void AddFilter(BMessageFilter* filter);
    virtual bool RemoveFilter(BMessageFilter* filter);
    virtual void SetFilterList(BList* filters);
    BList* FilterList() { return &fFilters; }

    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

    // Observers: `watcher` receives a B_OBSERVER_NOTICE_CHANGE message whenever this handler
    // calls SendNotices() with `what` (B_OBSERVER_OBSERVE_ALL: every code).
    status_t StartWatching(BMessenger watcher, uint32 what);
    status_t StartWatchingAll(BMessenger watcher);
    status_t StopWatching(BMessenger watcher, uint32 what);
    status_t StopWatchingAll(BMessenger watcher);
    status_t StartWatching(BHandler* watcher, uint32 what);
    status_t StartWatchingAll(BHandler* watcher);
    status_t StopWatching(BHandler* watcher, uint32 what);
    status_t StopWatchingAll(BHandler* watcher);
    // The notice carries the fields of `message` (when given), `what` under
    // B_OBSERVE_WHAT_CHANGE and message->what under B_OBSERVE_ORIGINAL_WHAT.
    virtual void SendNotices(uint32 what, const BMessage* message = NULL);
    bool IsWatched() const;

    // Kit internals: the token that messengers use to name this handler.
    int32 Token() const { return fToken; }
    void SetLooper(BLooper* looper);

private:
    BString fName;
    BLooper* fLooper = nullptr;
    BHandler* fNextHandler = nullptr;
    BList fFilters;
    BPrivate::ObserverList* fObservers = nullptr;
    int32 fToken;
};
