#include "OS.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Waiter
{
    int32 needed;
    bool granted = false;
};

struct Semaphore
{
    std::mutex lock;
    std::condition_variable changed;
    int32 count = 0;
    bool deleted = false;
    std::deque<Waiter*> waiters;
    std::string name;

    // Grants units to waiters strictly in arrival order.
    void Grant()
    {
        while (!waiters.empty() && waiters.front()->needed <= count) {
            count -= waiters.front()->needed;
            waiters.front()->granted = true;
            waiters.pop_front();
        }
    }
};

class SemaphoreTable
{
public:
    sem_id Add(std::shared_ptr<Semaphore> semaphore)
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fNextID == INT32_MAX)
            return B_NO_MORE_SEMS;
        sem_id id = fNextID++;
        fSemaphores.emplace(id, std::move(semaphore));
        return id;
    }

    std::shared_ptr<Semaphore> Find(sem_id id)
    {
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fSemaphores.find(id);
        return it == fSemaphores.end() ? nullptr : it->second;
    }

    std::shared_ptr<Semaphore> Remove(sem_id id)
    {
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fSemaphores.find(id);
        if (it == fSemaphores.end())
            return nullptr;
        std::shared_ptr<Semaphore> semaphore = std::move(it->second);
        fSemaphores.erase(it);
        return semaphore;
    }

private:
    std::mutex fLock;
    std::unordered_map<sem_id, std::shared_ptr<Semaphore>> fSemaphores;
    sem_id fNextID = 1;
};

// Never destroyed: semaphores may be used from static destructors and detached threads.
SemaphoreTable& table()
{
    static SemaphoreTable* sTable = new SemaphoreTable;
    return *sTable;
}

} // namespace

sem_id create_sem(int32 count, const char* name)
{
    if (count < 0)
        return B_BAD_VALUE;
    auto semaphore = std::make_shared<Semaphore>();
    semaphore->count = count;
    semaphore->name = name != nullptr ? name : "";
    return table().Add(std::move(semaphore));
}

status_t delete_sem(sem_id id)
{
    std::shared_ptr<Semaphore> semaphore = table().Remove(id);
    if (!semaphore)
        return B_BAD_SEM_ID;
    std::lock_guard<std::mutex> guard(semaphore->lock);
    semaphore->deleted = true;
    semaphore->waiters.clear();
    semaphore->changed.notify_all();
    return B_OK;
}

status_t acquire_sem(sem_id id)
{
    return acquire_sem_etc(id, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout)
{
    if (count < 1)
        return B_BAD_VALUE;
    std::shared_ptr<Semaphore> semaphore = table().Find(id);
    if (!semaphore)
        return B_BAD_SEM_ID;

    bool timed =
        (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) != 0 && timeout != B_INFINITE_TIMEOUT;
    bigtime_t deadline = 0;
    if (timed)
        deadline = (flags & B_ABSOLUTE_TIMEOUT) != 0 ? timeout : system_time() + timeout;

    std::unique_lock<std::mutex> guard(semaphore->lock);
    if (semaphore->deleted)
        return B_BAD_SEM_ID;
    if (semaphore->waiters.empty() && semaphore->count >= count) {
        semaphore->count -= count;
        return B_OK;
    }
    if (timed && deadline <= system_time())
        return (flags & B_RELATIVE_TIMEOUT) != 0 && timeout <= 0 ? B_WOULD_BLOCK : B_TIMED_OUT;

    Waiter waiter{count};
    semaphore->waiters.push_back(&waiter);
    while (!waiter.granted && !semaphore->deleted) {
        if (!timed) {
            semaphore->changed.wait(guard);
            continue;
        }
        bigtime_t left = deadline - system_time();
        if (left <= 0)
            break;
        semaphore->changed.wait_for(guard, std::chrono::microseconds(left));
    }
    if (waiter.granted)
        return B_OK;
    if (semaphore->deleted)
        return B_BAD_SEM_ID;
    // Timed out: leave the queue, and let those behind us have what we held back.
    std::erase(semaphore->waiters, &waiter);
    semaphore->Grant();
    semaphore->changed.notify_all();
    return B_TIMED_OUT;
}

status_t release_sem(sem_id id)
{
    return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 flags)
{
    if (count < 0)
        return B_BAD_VALUE;
    std::shared_ptr<Semaphore> semaphore = table().Find(id);
    if (!semaphore)
        return B_BAD_SEM_ID;
    std::lock_guard<std::mutex> guard(semaphore->lock);
    if (semaphore->deleted)
        return B_BAD_SEM_ID;
    if (count > INT32_MAX - semaphore->count)
        return B_BAD_VALUE;
    semaphore->count += count;
    semaphore->Grant();
    semaphore->changed.notify_all();
    return B_OK;
}

status_t get_sem_count(sem_id id, int32* count)
{
    if (count == nullptr)
        return B_BAD_VALUE;
    std::shared_ptr<Semaphore> semaphore = table().Find(id);
    if (!semaphore)
        return B_BAD_SEM_ID;
    std::lock_guard<std::mutex> guard(semaphore->lock);
    int32 waiting = 0;
    for (const Waiter* waiter : semaphore->waiters)
        waiting += waiter->needed;
    *count = semaphore->count - waiting;
    return B_OK;
}
