/*
 * Passes messages between threads in arrival order. One recursive mutex guards the deque, the
 * closed flag and the waiter count, and one condition variable serves both senders waiting for
 * room and readers waiting for a message. Changes to the queue therefore go through _Notify(), and
 * a woken thread tests its own condition again.
 */
#include "MessageQueue.h"

#include <algorithm>
#include <chrono>

#include "Message.h"

BMessageQueue::~BMessageQueue()
{
    Close();
}

// Call with fLock held, which guards fWaiters. It wakes all waiters because a single wake-up could
// reach a sender when a reader was needed.
void BMessageQueue::_Notify()
{
    if (fWaiters > 0)
        fChanged.notify_all();
}

void BMessageQueue::AddMessage(BMessage* message)
{
    if (message == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(fLock);
    fMessages.push_back(message);
    _Notify();
}

void BMessageQueue::RemoveMessage(BMessage* message)
{
    std::lock_guard<std::recursive_mutex> guard(fLock);
    auto it = std::find(fMessages.begin(), fMessages.end(), message);
    if (it != fMessages.end()) {
        fMessages.erase(it);
        // Removal makes room, which a sender in AddMessageWaiting() may be waiting for.
        _Notify();
    }
}

BMessage* BMessageQueue::NextMessage()
{
    std::lock_guard<std::recursive_mutex> guard(fLock);
    if (fMessages.empty())
        return nullptr;
    BMessage* message = fMessages.front();
    fMessages.pop_front();
    _Notify();
    return message;
}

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
        // The index counts down on matching messages only: for codes A, B, A, asking for A at
        // index 1 gives the third message. The queue still owns the result, so hold Lock() while
        // using it.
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
    if (fOwner != find_thread(nullptr))
        return;
    // The owner is cleared before the mutex is released; afterwards it could overwrite the next
    // thread's entry.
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

// On failure the message is not taken and stays with the caller. Do not wait while holding Lock():
// the wait releases one level of the recursive mutex, so other threads would stay shut out.
status_t BMessageQueue::AddMessageWaiting(BMessage* message, int32 capacity, bigtime_t timeout)
{
    std::unique_lock<std::recursive_mutex> guard(fLock);
    // Closing counts as room so that it ends the wait; fClosed is then tested first below.
    auto room = [&] {
        return fClosed || capacity < 0 || fMessages.size() < static_cast<size_t>(capacity);
    };
    fWaiters++;
    if (timeout == B_INFINITE_TIMEOUT)
        fChanged.wait(guard, room);
    else if (timeout > 0)
        fChanged.wait_for(guard, std::chrono::microseconds(timeout), room);
    fWaiters--;
    if (fClosed)
        return B_BAD_PORT_ID;
    if (!room())
        return timeout > 0 ? B_TIMED_OUT : B_WOULD_BLOCK;
    fMessages.push_back(message);
    _Notify();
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
    _Notify();
    return message;
}

void BMessageQueue::Close()
{
    std::deque<BMessage*> orphans;
    {
        std::lock_guard<std::recursive_mutex> guard(fLock);
        // Set under the same lock as the swap, so a woken waiter finds the queue closed and does
        // not take from an empty deque.
        fClosed = true;
        orphans.swap(fMessages);
        _Notify();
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
