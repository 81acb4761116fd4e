/*
 * Keeps messages in a deque under one recursive mutex, with a single condition variable on which
 * both consumers waiting for a message and senders waiting for room sleep. Methods that change the
 * deque finish through _UnlockAndNotify, so that either kind of waiter rechecks its condition.
 * Closing is final: nothing resets fClosed.
 */
#include "MessageQueue.h"

#include <algorithm>
#include <chrono>

#include "Message.h"

BMessageQueue::~BMessageQueue()
{
    Close();
}

// Called with the lock held, which it gives up before waking anyone: a waiter woken while
// the lock is still held would only go back to sleep on it (one more switch per message).
void BMessageQueue::_UnlockAndNotify(std::unique_lock<std::recursive_mutex>& guard)
{
    // Read before unlocking, because fLock guards the count. Senders and consumers share fChanged,
    // so waking just one thread could pick the wrong kind.
    bool waiters = fWaiters > 0;
    guard.unlock();
    if (waiters)
        fChanged.notify_all();
}

void BMessageQueue::AddMessage(BMessage* message)
{
    if (message == nullptr)
        return;
    std::unique_lock<std::recursive_mutex> guard(fLock);
    fMessages.push_back(message);
    _UnlockAndNotify(guard);
}

void BMessageQueue::RemoveMessage(BMessage* message)
{
    std::unique_lock<std::recursive_mutex> guard(fLock);
    auto it = std::find(fMessages.begin(), fMessages.end(), message);
    if (it != fMessages.end()) {
        fMessages.erase(it);
        _UnlockAndNotify(guard);
    }
}

BMessage* BMessageQueue::NextMessage()
{
    std::unique_lock<std::recursive_mutex> guard(fLock);
    if (fMessages.empty())
        return nullptr;
    BMessage* message = fMessages.front();
    fMessages.pop_front();
    _UnlockAndNotify(guard);
    return message;
}

// The queue still owns the result; hold Lock() while using it, or another thread may take it out.
BMessage* BMessageQueue::FindMessage(int32 index) const
{
    std::lock_guard<std::recursive_mutex> guard(fLock);
    if (index < 0 || static_cast<size_t>(index) >= fMessages.size())
        return nullptr;
    return fMessages[index];
}

BMessage* BMessageQueue::FindMessage(uint32 what, int32 index) const
{
    std::lock_guard<std::recursive_mutex> guard(fLock);
    for (BMessage* message : fMessages) {
        // The index counts matching messages only: for codes A, B, A, index 1 of A is the third
        // message.
        if (message->what == what && index-- == 0)
            return message;
    }
    return nullptr;
}

int32 BMessageQueue::CountMessages() const
{
    std::lock_guard<std::recursive_mutex> guard(fLock);
    return static_cast<int32>(fMessages.size());
}

bool BMessageQueue::IsEmpty() const
{
    return CountMessages() == 0;
}

bool BMessageQueue::Lock()
{
    fLock.lock();
    fOwner = find_thread(nullptr);
    fLockCount++;
    return true;
}

void BMessageQueue::Unlock()
{
    // Unlocking a mutex that the thread does not hold is undefined, so such a call is ignored.
    if (fOwner != find_thread(nullptr))
        return;
    // The owner is cleared before the mutex is released; afterwards it could wipe out the next
    // owner's id.
    if (--fLockCount == 0)
        fOwner = -1;
    fLock.unlock();
}

bool BMessageQueue::IsLocked() const
{
    return fOwner == find_thread(nullptr);
}

status_t BMessageQueue::AddMessageIfRoom(BMessage* message, int32 capacity)
{
    return AddMessageWaiting(message, capacity, 0);
}

status_t BMessageQueue::AddMessageWaiting(BMessage* message, int32 capacity, bigtime_t timeout)
{
    std::unique_lock<std::recursive_mutex> guard(fLock);
    // Closing counts as room so that waiting senders wake up; fClosed is then tested first.
    auto room = [&] {
        return fClosed || capacity < 0 || fMessages.size() < static_cast<size_t>(capacity);
    };
    // Waiting gives up one level of the recursive lock, so a caller inside Lock() would keep other
    // threads out.
    fWaiters++;
    if (timeout == B_INFINITE_TIMEOUT)
        fChanged.wait(guard, room);
    else if (timeout > 0)
        fChanged.wait_for(guard, std::chrono::microseconds(timeout), room);
    fWaiters--;
    if (fClosed)
        return B_BAD_PORT_ID;
    // On failure the message was not queued and stays with the caller.
    if (!room())
        return timeout > 0 ? B_TIMED_OUT : B_WOULD_BLOCK;
    fMessages.push_back(message);
    _UnlockAndNotify(guard);
    return B_OK;
}

BMessage* BMessageQueue::WaitForMessage()
{
    std::unique_lock<std::recursive_mutex> guard(fLock);
    fWaiters++;
    fChanged.wait(guard, [&] { return fClosed || !fMessages.empty(); });
    fWaiters--;
    if (fClosed)
        return nullptr;
    BMessage* message = fMessages.front();
    fMessages.pop_front();
    _UnlockAndNotify(guard);
    return message;
}

void BMessageQueue::Close()
{
    std::deque<BMessage*> orphans;
    {
        std::unique_lock<std::recursive_mutex> guard(fLock);
        fClosed = true;
        // A second Close, such as the destructor's, finds nothing left to delete twice.
        orphans.swap(fMessages);
        _UnlockAndNotify(guard);
    }
    // Deleted outside the lock: a message's destructor may answer a waiting sender.
    for (BMessage* message : orphans)
        delete message;
}

bool BMessageQueue::IsClosed() const
{
    std::lock_guard<std::recursive_mutex> guard(fLock);
    return fClosed;
}
