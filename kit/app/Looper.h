#pragma once

#include <atomic>
#include <memory>

#include <AppDefs.h>
#include <Handler.h>
#include <List.h>
#include <MessageQueue.h>
#include <OS.h>

class BMessage;
class BMessageFilter;

namespace BPrivate {
struct LooperCore;
}

// A handler with a thread of its own that takes messages from its queue one by one and
// dispatches them to its handlers. A new looper is locked by the thread that constructed
// it; Run() starts the thread and releases that lock. The looper is locked while it
// dispatches a message.
//
// Quit() needs the caller to hold the lock. Called from the looper's own thread it ends
// the loop once the current message is handled and deletes the looper; from another
// thread it stops the looper's thread, waits for it and deletes the looper; a looper that
// was never run is deleted at once. Posting to a looper that is quitting or gone fails
// with B_BAD_PORT_ID through a messenger.
class BLooper : public BHandler
{
public:
    BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
            int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
    virtual ~BLooper();

    // Copies the message. Fails with B_WOULD_BLOCK when the port is full, B_BAD_PORT_ID
    // when the looper is quitting, B_MISMATCHED_VALUES for a handler of another looper.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message);
    status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = NULL);
    status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = NULL);

    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    virtual void MessageReceived(BMessage* message);
    BMessage* CurrentMessage() const { return fCurrentMessage; }
    // The current message now belongs to the caller; the looper will not delete it.
    BMessage* DetachCurrentMessage();
    BMessageQueue* MessageQueue() const;
    bool IsMessageWaiting() const;

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;
    int32 IndexOf(BHandler* handler) const;
    BHandler* PreferredHandler() const { return fPreferred; }
    void SetPreferredHandler(BHandler* handler);

    // Starts the looper's thread and returns its id.
    virtual thread_id Run();
    virtual void Quit();
    virtual bool QuitRequested();

    // Nestable by the same thread; fails once the looper is being deleted.
    bool Lock();
    void Unlock();
    bool IsLocked() const;
    status_t LockWithTimeout(bigtime_t timeout);
    thread_id Thread() const { return fThread; }
    team_id Team() const;
    static BLooper* LooperForThread(thread_id thread);
    thread_id LockingThread() const;
    int32 CountLocks() const;
    int32 CountLockRequests() const;

    // Filters examined before every message this looper dispatches; the looper owns them.
    virtual void AddCommonFilter(BMessageFilter* filter);
    virtual bool RemoveCommonFilter(BMessageFilter* filter);
    virtual void SetCommonFilterList(BList* filters);
    BList* CommonFilterList() { return &fCommonFilters; }

    // Kit internals.
    int32 PortCapacity() const { return fPortCapacity; }
    std::shared_ptr<BPrivate::LooperCore> Core() const { return fCore; }

protected:
    // Runs the message loop on the calling thread: true when it ended through StopLoop()
    // (the looper is then still locked by the caller), false when another thread stopped it.
    bool Loop();
    // Ends Loop() after the current message (and refuses further messages).
    void StopLoop();
    bool IsQuitting() const;
    void SetThread(thread_id thread);
    // Releases the lock that the constructing thread holds, as Run() does.
    void ReleaseConstructionLock();

private:
    static int32 _ThreadEntry(void* data);
    BHandler* _ResolveTarget(BMessage* message);
    BHandler* _ApplyFilters(BList* filters, BMessage* message, BHandler* target);
    void _DispatchOne(BMessage* message);

    std::shared_ptr<BPrivate::LooperCore> fCore;
    BList fHandlers;
    BList fCommonFilters;
    BHandler* fPreferred = nullptr;
    BMessage* fCurrentMessage = nullptr;
    thread_id fThread = -1;
    int32 fPriority;
    int32 fPortCapacity;
    std::atomic<bool> fStopLoop{false};
    bool fInitialLock = true;
    thread_id fConstructingThread;
    bool fThreadJoined = false;
};
