/*
 * Implements the nestable lock that a looper shares with its users, and the process-wide registry
 * that finds loopers by token or address and handlers by token. The registry holds cores by weak
 * reference, so it keeps none alive and a lookup yields a usable core or null. Each core guards
 * its lock state with fMutex, and the registry has a single mutex of its own. A stop request turns
 * away only the loop's attempts to wait for the lock, while Kill() makes every later Lock() fail.
 */
#include "LooperCore.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <map>

namespace BPrivate {

status_t LooperCore::Lock(bigtime_t timeout, bool forLoop)
{
    thread_id me = find_thread(nullptr);
    std::unique_lock<std::mutex> guard(fMutex);
    if (fDead)
        return B_BAD_VALUE;
    // The owner must not wait for itself. After two Lock() calls fCount is 2, and only the second
    // Unlock() frees the lock.
    if (fOwner == me) {
        fCount++;
        return B_OK;
    }
    auto ready = [&] { return fDead || fOwner < 0 || (forLoop && fStopping); };
    fRequests++;
    bool got = true;
    // The infinite value gets a plain wait, since adding it to the current time would overflow. A
    // negative timeout is raised to 0, which tests the condition without waiting.
    if (timeout == B_INFINITE_TIMEOUT)
        fChanged.wait(guard, ready);
    else
        got = fChanged.wait_for(guard, std::chrono::microseconds(max_c<bigtime_t>(timeout, 0)),
                                ready);
    fRequests--;
    // Tested before the timeout result, so a dead looper is reported as such even if the time ran
    // out.
    if (fDead || (forLoop && fStopping))
        return B_BAD_VALUE;
    if (!got)
        return B_TIMED_OUT;
    fOwner = me;
    fCount = 1;
    return B_OK;
}

void LooperCore::Unlock()
{
    UnlockFor(find_thread(nullptr));
}

void LooperCore::UnlockFor(thread_id thread)
{
    std::lock_guard<std::mutex> guard(fMutex);
    // A thread that is not the owner changes nothing. Kill() sets the owner to -1, so a late
    // Unlock() by the former holder is ignored too.
    if (fOwner != thread)
        return;
    if (--fCount == 0) {
        fOwner = -1;
        // fRequests counts the threads inside the wait, so with none there is nobody to wake.
        if (fRequests > 0)
            fChanged.notify_all();
    }
}

bool LooperCore::IsLockedBy(thread_id thread) const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return !fDead && fOwner == thread;
}

thread_id LooperCore::Owner() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fOwner;
}

int32 LooperCore::Count() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fCount;
}

int32 LooperCore::Requests() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fRequests;
}

void LooperCore::RequestStop()
{
    std::lock_guard<std::mutex> guard(fMutex);
    fStopping = true;
    // Wakes the loop's thread although the lock may still be held; other waiters find their
    // condition still false and go on waiting.
    fChanged.notify_all();
}

bool LooperCore::StopRequested() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fStopping;
}

void LooperCore::Kill()
{
    std::lock_guard<std::mutex> guard(fMutex);
    fDead = true;
    fOwner = -1;
    fCount = 0;
    fChanged.notify_all();
}

bool LooperCore::IsDead() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fDead;
}

namespace {

struct Registry
{
    std::mutex lock;
    // Loopers and handlers draw from one counter, so no two share a token. A looper registers as a
    // handler first: starting at 1, with nothing registering in between, it gets handler token 1
    // and looper token 2.
    int32 nextToken = 1;
    int32 appToken = -1;
    std::map<int32, std::weak_ptr<LooperCore>> loopers;
    std::map<const BLooper*, std::weak_ptr<LooperCore>> byPointer;
    std::map<int32, BHandler*> handlers;
};

// Never destroyed: loopers and messengers may be used from static destructors.
Registry& registry()
{
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

} // namespace

std::shared_ptr<LooperCore> register_looper(BLooper* looper, int32 capacity)
{
    auto core = std::make_shared<LooperCore>();
    core->looper = looper;
    core->capacity = capacity;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    core->token = r.nextToken++;
    r.loopers[core->token] = core;
    r.byPointer[looper] = core;
    return core;
}

void unregister_looper(int32 token)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.loopers.find(token);
    if (it == r.loopers.end())
        return;
    if (std::shared_ptr<LooperCore> core = it->second.lock()) {
        auto byPointer = r.byPointer.find(core->looper.load());
        // Erased only if the entry still refers to this core, so that another looper's entry
        // stays.
        if (byPointer != r.byPointer.end() && byPointer->second.lock() == core)
            r.byPointer.erase(byPointer);
    }
    r.loopers.erase(it);
    if (r.appToken == token)
        r.appToken = -1;
}

std::shared_ptr<LooperCore> find_looper(int32 token)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.loopers.find(token);
    return it == r.loopers.end() ? nullptr : it->second.lock();
}

std::shared_ptr<LooperCore> find_looper(const BLooper* looper)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byPointer.find(looper);
    return it == r.byPointer.end() ? nullptr : it->second.lock();
}

BLooper* looper_for_thread(thread_id thread)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& [token, weak] : r.loopers) {
        std::shared_ptr<LooperCore> core = weak.lock();
        if (core && core->thread == thread)
            return core->looper;
    }
    return nullptr;
}

int32 register_handler(BHandler* handler)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    int32 token = r.nextToken++;
    r.handlers[token] = handler;
    return token;
}

void unregister_handler(int32 token)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.handlers.erase(token);
}

BHandler* find_handler(int32 token)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.handlers.find(token);
    return it == r.handlers.end() ? nullptr : it->second;
}

namespace {

std::atomic<team_id> sTeam{-1};

void forget_team()
{
    sTeam = -1;
}

} // namespace

team_id current_team()
{
    team_id team = sTeam.load(std::memory_order_relaxed);
    if (team < 0) {
        // A forked child inherits the cached id, so the hook resets it there and the next call
        // asks getpid() again. The static makes the hook register once.
        static bool sRegistered = (pthread_atfork(nullptr, nullptr, forget_team), true);
        (void)sRegistered;
        team = getpid();
        sTeam.store(team, std::memory_order_relaxed);
    }
    return team;
}

void set_app_looper_token(int32 token)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.appToken = token;
}

// Gives -1 until a token is set, and again after that looper is unregistered.
int32 app_looper_token()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.appToken;
}

} // namespace BPrivate
