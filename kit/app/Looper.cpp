/*
 * Runs a message loop on a thread and dispatches each queued message to a handler while the looper
 * is locked. Posting copies a message into the queue; the loop takes it out, locks, resolves the
 * target token, applies the common filters and then the target's own, and calls DispatchMessage().
 * Quitting has two paths: on the looper's thread a flag ends the loop after the current message
 * and the thread deletes the looper, while another thread requests a stop, waits and deletes it
 * itself. Lock, queue and stop request live in a shared core that can outlast the looper.
 */
#include "Looper.h"

#include <unistd.h>

#include <Debug.h>

#include "LooperCore.h"
#include "Message.h"
#include "MessageFilter.h"
#include "Messenger.h"

using BPrivate::LooperCore;

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
    : BHandler(name), fPriority(priority),
      fPortCapacity(portCapacity > 0 ? portCapacity : B_LOOPER_PORT_DEFAULT_CAPACITY)
{
    fCore = BPrivate::register_looper(this, fPortCapacity);
    fConstructingThread = find_thread(nullptr);
    // The constructing thread keeps the lock until Run(), so derived constructors can finish
    // before another thread gets in.
    fCore->Lock(B_INFINITE_TIMEOUT);
    // The looper is its own first handler, so a message aimed at its token resolves like one for
    // an added handler.
    AddHandler(this);
}

BLooper::~BLooper()
{
    // A running looper deleted directly (not through Quit()) still gets its thread stopped.
    thread_id me = find_thread(nullptr);
    if (fThread >= 0 && fThread != me && !fThreadJoined) {
        fCore->RequestStop();
        fCore->queue.Close();
        wait_for_thread(fThread, nullptr);
    }
    fCore->queue.Close();
    // Needs fCore->looper to find the entry by pointer, so that field is cleared only afterwards.
    BPrivate::unregister_looper(fCore->token);
    fCore->looper = nullptr;
    for (int32 i = fHandlers.CountItems() - 1; i >= 0; i--) {
        BHandler* handler = static_cast<BHandler*>(fHandlers.ItemAt(i));
        if (handler != this) {
            handler->SetLooper(nullptr);
            if (handler->NextHandler() == this)
                handler->SetNextHandler(nullptr);
        }
    }
    fHandlers.MakeEmpty();
    for (int32 i = 0; i < fCommonFilters.CountItems(); i++)
        delete static_cast<BMessageFilter*>(fCommonFilters.ItemAt(i));
    fCommonFilters.MakeEmpty();
    SetLooper(nullptr);
    // Threads still waiting in Lock() wake here and get B_BAD_VALUE. Each holds its own reference
    // to the core, which therefore outlives the looper.
    fCore->Kill();
}

// #pragma mark - posting

status_t BLooper::PostMessage(uint32 command)
{
    // Addresses the looper itself rather than the preferred handler; DispatchMessage() needs that
    // to treat B_QUIT_REQUESTED as a request to quit.
    BMessage message(command);
    return PostMessage(&message, this, nullptr);
}

status_t BLooper::PostMessage(BMessage* message)
{
    return PostMessage(message, this, nullptr);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
    BMessage message(command);
    return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    // Without a handler the target stays open: whichever handler is preferred at dispatch time
    // gets the message, not the one preferred now.
    int32 target = BMessenger::kPreferredHandler;
    if (handler != nullptr) {
        if (handler->Looper() != this)
            return B_MISMATCHED_VALUES;
        target = handler->Token();
    }
    BMessage* copy = new BMessage(*message);
    copy->SetTargetToken(target);
    copy->SetReplyTo(replyTo != nullptr ? BMessenger(replyTo) : BMessenger());
    copy->SetReplySlot(nullptr);
    copy->SetDelivered(true);
    copy->SetSourceRemote(false);
    status_t status = fCore->queue.AddMessageIfRoom(copy, fCore->capacity);
    if (status != B_OK)
        delete copy;
    return status;
}

// #pragma mark - dispatching

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message == nullptr || handler == nullptr)
        return;
    // The same message aimed at another handler is delivered like any other and does not quit the
    // looper.
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

// Clearing fCurrentMessage is what keeps _DispatchOne() from deleting the message; a second call
// returns null.
BMessage* BLooper::DetachCurrentMessage()
{
    BMessage* message = fCurrentMessage;
    fCurrentMessage = nullptr;
    return message;
}

BMessageQueue* BLooper::MessageQueue() const
{
    return &fCore->queue;
}

bool BLooper::IsMessageWaiting() const
{
    return !fCore->queue.IsEmpty();
}

BHandler* BLooper::_ResolveTarget(BMessage* message)
{
    int32 token = message->TargetToken();
    if (token == BMessenger::kPreferredHandler)
        return fPreferred != nullptr ? fPreferred : this;
    // Only this looper's current handlers are searched, so a token whose handler has left since
    // posting gives null and the message is dropped.
    for (int32 i = 0; i < fHandlers.CountItems(); i++) {
        BHandler* handler = static_cast<BHandler*>(fHandlers.ItemAt(i));
        if (handler->Token() == token)
            return handler;
    }
    return nullptr;
}

BHandler* BLooper::_ApplyFilters(BList* filters, BMessage* message, BHandler* target)
{
    if (filters->IsEmpty())
        return target;
    // A hook may add or remove filters: walk a snapshot and skip what was removed.
    BList snapshot(*filters);
    for (int32 i = 0; i < snapshot.CountItems(); i++) {
        auto* filter = static_cast<BMessageFilter*>(snapshot.ItemAt(i));
        if (!filters->HasItem(filter) || !filter->Matches(message))
            continue;
        // A hook may redirect the message by changing `target`; the filters after it then get the
        // new one.
        if (filter->Filter(message, &target) == B_SKIP_MESSAGE || target == nullptr)
            return nullptr;
    }
    return target;
}

void BLooper::_DispatchOne(BMessage* message)
{
    fCurrentMessage = message;
    BHandler* target = _ResolveTarget(message);
    if (target != nullptr)
        target = _ApplyFilters(&fCommonFilters, message, target);
    // Uses the target as the common filters left it. If one of its own filters redirects the
    // message, the new target's filters do not run.
    if (target != nullptr)
        target = _ApplyFilters(target->FilterList(), message, target);
    // A filter may have named a handler of another looper, which this looper's lock does not
    // cover.
    if (target != nullptr && target->Looper() == this)
        DispatchMessage(message, target);
    if (fCurrentMessage == message) {
        fCurrentMessage = nullptr;
        delete message;
    }
}

bool BLooper::Loop()
{
    for (;;) {
        BMessage* message = fCore->queue.WaitForMessage();
        if (message == nullptr)
            return false;
        // With true the call also fails once a stop is requested, even while the quitting thread
        // holds the lock. Otherwise this thread would wait for the lock and that thread for this
        // one to end.
        if (fCore->Lock(B_INFINITE_TIMEOUT, true) != B_OK) {
            delete message;
            return false;
        }
        _DispatchOne(message);
        // Stopped: return with the lock held, so nobody gets in before the caller is done.
        if (fStopLoop)
            return true;
        fCore->Unlock();
    }
}

void BLooper::StopLoop()
{
    // Loop() tests the flag after the current message, so messages still queued are not
    // dispatched.
    fStopLoop = true;
    fCore->queue.Close();
}

bool BLooper::IsQuitting() const
{
    return fStopLoop || fCore->StopRequested();
}

void BLooper::SetThread(thread_id thread)
{
    fThread = thread;
    fCore->thread = thread;
}

void BLooper::ReleaseConstructionLock()
{
    // Run() may be called on another thread than the constructor's.
    if (fInitialLock) {
        // Cleared so that a later call cannot release a lock the constructing thread has taken
        // since.
        fInitialLock = false;
        fCore->UnlockFor(fConstructingThread);
    }
}

int32 BLooper::_ThreadEntry(void* data)
{
    BLooper* looper = static_cast<BLooper*>(data);
    // A false result leaves the object alone: the thread that requested the stop waits for this
    // one and then frees the looper.
    if (looper->Loop()) {
        // Quit() on this thread: the looper deletes itself, its lock still held.
        looper->fThreadJoined = true;
        delete looper;
    }
    return 0;
}

// #pragma mark - handlers

void BLooper::AddHandler(BHandler* handler)
{
    if (handler == nullptr || handler->Looper() == this)
        return;
    if (handler->Looper() != nullptr) {
        debugger("BLooper::AddHandler(): the handler belongs to another looper");
        return;
    }
    fHandlers.AddItem(handler);
    handler->SetLooper(this);
    // A next handler chosen earlier is kept, so a chain built before adding survives.
    if (handler != this && handler->NextHandler() == nullptr)
        handler->SetNextHandler(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (handler == nullptr || handler == this || handler->Looper() != this)
        return false;
    fHandlers.RemoveItem(handler);
    handler->SetLooper(nullptr);
    if (handler->NextHandler() == this)
        handler->SetNextHandler(nullptr);
    // Otherwise _ResolveTarget() would go on returning a handler that has left.
    if (fPreferred == handler)
        fPreferred = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const
{
    return fHandlers.CountItems();
}

BHandler* BLooper::HandlerAt(int32 index) const
{
    return static_cast<BHandler*>(fHandlers.ItemAt(index));
}

int32 BLooper::IndexOf(BHandler* handler) const
{
    return fHandlers.IndexOf(handler);
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
    // A handler of another looper clears the preference, and messages without a fixed target then
    // fall to the looper itself.
    fPreferred = handler != nullptr && handler->Looper() == this ? handler : nullptr;
}

// #pragma mark - running and quitting

thread_id BLooper::Run()
{
    if (fThread >= 0) {
        debugger("BLooper::Run(): the looper already runs");
        return B_BAD_THREAD_STATE;
    }
    thread_id thread = spawn_thread(_ThreadEntry, Name(), fPriority, this);
    if (thread < 0)
        return thread;
    // spawn_thread() leaves the thread suspended, so its id is recorded and the construction lock
    // released before it can run.
    SetThread(thread);
    ReleaseConstructionLock();
    resume_thread(thread);
    return thread;
}

// The looper may already be deleted when this returns, so callers must not touch it afterwards.
void BLooper::Quit()
{
    if (!IsLocked()) {
        debugger("BLooper::Quit(): the looper must be locked by the caller");
        if (!Lock())
            return;
    }
    thread_id me = find_thread(nullptr);
    if (fThread < 0) {
        delete this;
        return;
    }
    if (me == fThread) {
        StopLoop();
        return;
    }
    // Must precede the wait: the caller still holds the lock, and this request is what makes a
    // loop blocked on it give up.
    fCore->RequestStop();
    fCore->queue.Close();
    wait_for_thread(fThread, nullptr);
    fThreadJoined = true;
    delete this;
}

bool BLooper::QuitRequested()
{
    return true;
}

// #pragma mark - locking

// The lock operations reach the looper's core through the registry, never through `this`:
// locking a looper that another thread has just deleted fails instead of touching freed
// memory (the roster agent's quit filter relies on that).
bool BLooper::Lock()
{
    std::shared_ptr<LooperCore> core = BPrivate::find_looper(this);
    return core && core->Lock(B_INFINITE_TIMEOUT) == B_OK;
}

void BLooper::Unlock()
{
    if (std::shared_ptr<LooperCore> core = BPrivate::find_looper(this))
        core->Unlock();
}

bool BLooper::IsLocked() const
{
    std::shared_ptr<LooperCore> core = BPrivate::find_looper(this);
    return core && core->IsLockedBy(find_thread(nullptr));
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
    std::shared_ptr<LooperCore> core = BPrivate::find_looper(this);
    if (!core)
        return B_BAD_VALUE;
    status_t status = core->Lock(timeout);
    return status == B_TIMED_OUT ? B_TIMED_OUT : (status == B_OK ? B_OK : B_BAD_VALUE);
}

team_id BLooper::Team() const
{
    return BPrivate::current_team();
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
    return BPrivate::looper_for_thread(thread);
}

// Reads fCore directly, so unlike Lock() it needs a looper that still exists.
thread_id BLooper::LockingThread() const
{
    return fCore->Owner();
}

int32 BLooper::CountLocks() const
{
    return fCore->Count();
}

int32 BLooper::CountLockRequests() const
{
    return fCore->Requests();
}

// #pragma mark - common filters

void BLooper::AddCommonFilter(BMessageFilter* filter)
{
    if (filter == nullptr)
        return;
    // _DispatchOne() walks this list with the looper locked, so changes to it need the same lock.
    if (!IsLocked())
        debugger("BLooper::AddCommonFilter(): the looper must be locked");
    filter->SetLooper(this);
    fCommonFilters.AddItem(filter);
}

bool BLooper::RemoveCommonFilter(BMessageFilter* filter)
{
    if (!fCommonFilters.RemoveItem(filter))
        return false;
    filter->SetLooper(nullptr);
    return true;
}

// As with SetFilterList(), the old filters are deleted first, so the new list must not contain one
// of them.
void BLooper::SetCommonFilterList(BList* filters)
{
    for (int32 i = 0; i < fCommonFilters.CountItems(); i++)
        delete static_cast<BMessageFilter*>(fCommonFilters.ItemAt(i));
    fCommonFilters.MakeEmpty();
    if (filters == nullptr)
        return;
    for (int32 i = 0; i < filters->CountItems(); i++)
        AddCommonFilter(static_cast<BMessageFilter*>(filters->ItemAt(i)));
}
