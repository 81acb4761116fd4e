#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <MessageQueue.h>
#include <OS.h>

class BHandler;
class BLooper;

namespace BPrivate {

// The part of a looper that may outlive it: its queue (which is its port), its lock and
// its token. Messengers and posting threads hold it through the registry, so a looper
// that quits or is deleted turns their sends into clean failures.
struct LooperCore
{
    int32 token = -1;
    int32 capacity = 0;
    std::atomic<BLooper*> looper{nullptr};
    std::atomic<thread_id> thread{-1};
    BMessageQueue queue;

    // Nestable lock; `dead` fails every waiter and later attempt, `stopping` fails the
    // looper thread's own attempts (another thread is quitting it).
    status_t Lock(bigtime_t timeout, bool forLoop = false);
    void Unlock();
    // Releases one level of the lock that `thread` holds, from whichever thread calls.
    void UnlockFor(thread_id thread);
    bool IsLockedBy(thread_id thread) const;
    thread_id Owner() const;
    int32 Count() const;
    int32 Requests() const;
    void RequestStop();
    bool StopRequested() const;
    void Kill();
    bool IsDead() const;

private:
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    thread_id fOwner = -1;
    int32 fCount = 0;
    int32 fRequests = 0; // threads waiting for the lock
    bool fStopping = false;
    bool fDead = false;
};

// Process-wide tables of loopers and handlers by token.
std::shared_ptr<LooperCore> register_looper(BLooper* looper, int32 capacity);
void unregister_looper(int32 token);
std::shared_ptr<LooperCore> find_looper(int32 token);
// The core of a looper that still exists, found without touching the looper itself: a
// pointer to a looper that another thread deleted just yields nothing.
std::shared_ptr<LooperCore> find_looper(const BLooper* looper);
BLooper* looper_for_thread(thread_id thread);
int32 register_handler(BHandler* handler);
void unregister_handler(int32 token);
BHandler* find_handler(int32 token);
// This process' id, without a system call each time (kept right across fork()).
team_id current_team();
// The application's looper token; 0 names it in messages from other processes.
void set_app_looper_token(int32 token);
int32 app_looper_token();

} // namespace BPrivate
