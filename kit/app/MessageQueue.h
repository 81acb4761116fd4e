#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <OS.h>

class BMessage;

// A queue of messages in arrival order. A looper's queue is also its port: posting adds
// to it, and the looper takes the oldest one. Handlers may lock it to look at or remove
// messages that wait (to coalesce repeated requests, for example); the queue owns what it
// holds, and a removed message belongs to whoever removed it.
class BMessageQueue
{
public:
    BMessageQueue() = default;
    virtual ~BMessageQueue();
    BMessageQueue(const BMessageQueue&) = delete;
    BMessageQueue& operator=(const BMessageQueue&) = delete;

    void AddMessage(BMessage* message);
    void RemoveMessage(BMessage* message);
    BMessage* NextMessage();
    BMessage* FindMessage(int32 index) const;
    BMessage* FindMessage(uint32 what, int32 index = 0) const;
    int32 CountMessages() const;
    bool IsEmpty() const;

    // Nestable by the same thread.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // Kit internals for the looper that drains the queue.
    // Adds unless the queue is closed or holds `capacity` messages (capacity < 0: no limit).
    status_t AddMessageIfRoom(BMessage* message, int32 capacity);
    // Like AddMessageIfRoom, waiting up to `timeout` for room (B_INFINITE_TIMEOUT: forever).
    status_t AddMessageWaiting(BMessage* message, int32 capacity, bigtime_t timeout);
    // Waits for a message, or until the queue is closed (then NULL).
    BMessage* WaitForMessage();
    // Refuses further messages, wakes every waiter and deletes what is queued.
    void Close();
    bool IsClosed() const;

private:
    void _UnlockAndNotify(std::unique_lock<std::recursive_mutex>& guard);

    mutable std::recursive_mutex fLock;
    std::condition_variable_any fChanged;
    std::deque<BMessage*> fMessages;
    bool fClosed = false;
    // Threads waiting in WaitForMessage() and AddMessageWaiting(): nobody is woken in vain.
    int32 fWaiters = 0;
    std::atomic<thread_id> fOwner{-1};
    int32 fLockCount = 0;
};
