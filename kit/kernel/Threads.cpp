#include "OS.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

namespace {

enum class State
{
    kSuspended,
    kRunning,
    kFinished
};

struct Thread
{
    thread_id id = -1;
    std::string name;
    int32 priority = B_NORMAL_PRIORITY;
    thread_func function = nullptr;
    void* data = nullptr;
    State state = State::kSuspended;
    status_t exitValue = B_OK;
    std::condition_variable changed;
};

std::atomic<thread_id> sNextThreadID{1};
thread_local thread_id tThreadID = -1;

// Records of threads that ended but were never waited for; only the newest are kept.
constexpr size_t kMaxFinishedThreads = 1024;

class ThreadTable
{
public:
    std::mutex fLock;
    std::map<thread_id, std::shared_ptr<Thread>> fThreads;
    std::deque<thread_id> fFinished;

    std::shared_ptr<Thread> Find(thread_id id)
    {
        auto it = fThreads.find(id);
        return it == fThreads.end() ? nullptr : it->second;
    }

    void Finished(thread_id id)
    {
        fFinished.push_back(id);
        while (fFinished.size() > kMaxFinishedThreads) {
            fThreads.erase(fFinished.front());
            fFinished.pop_front();
        }
    }
};

ThreadTable& table()
{
    static ThreadTable* sTable = new ThreadTable;
    return *sTable;
}

void* thread_entry(void* argument)
{
    std::shared_ptr<Thread> thread(*static_cast<std::shared_ptr<Thread>*>(argument));
    delete static_cast<std::shared_ptr<Thread>*>(argument);
    tThreadID = thread->id;
    pthread_setname_np(pthread_self(), thread->name.substr(0, 15).c_str());

    ThreadTable& threads = table();
    {
        std::unique_lock<std::mutex> guard(threads.fLock);
        thread->changed.wait(guard, [&] { return thread->state != State::kSuspended; });
    }

    status_t exitValue = thread->function(thread->data);

    std::lock_guard<std::mutex> guard(threads.fLock);
    thread->exitValue = exitValue;
    thread->state = State::kFinished;
    thread->changed.notify_all();
    threads.Finished(thread->id);
    return nullptr;
}

} // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
    if (function == nullptr)
        return B_BAD_VALUE;
    auto thread = std::make_shared<Thread>();
    thread->id = sNextThreadID++;
    thread->name = name != nullptr ? name : "";
    thread->priority = priority;
    thread->function = function;
    thread->data = data;

    ThreadTable& threads = table();
    {
        std::lock_guard<std::mutex> guard(threads.fLock);
        threads.fThreads.emplace(thread->id, thread);
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    auto* argument = new std::shared_ptr<Thread>(thread);
    int error = pthread_create(&handle, &attributes, thread_entry, argument);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete argument;
        std::lock_guard<std::mutex> guard(threads.fLock);
        threads.fThreads.erase(thread->id);
        return B_NO_MORE_THREADS;
    }
    return thread->id;
}

status_t resume_thread(thread_id id)
{
    ThreadTable& threads = table();
    std::lock_guard<std::mutex> guard(threads.fLock);
    std::shared_ptr<Thread> thread = threads.Find(id);
    if (!thread)
        return B_BAD_THREAD_ID;
    if (thread->state != State::kSuspended)
        return B_BAD_THREAD_STATE;
    thread->state = State::kRunning;
    thread->changed.notify_all();
    return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* exitValue)
{
    return wait_for_thread_etc(id, 0, B_INFINITE_TIMEOUT, exitValue);
}

status_t wait_for_thread_etc(thread_id id, uint32 flags, bigtime_t timeout, status_t* exitValue)
{
    if (id == find_thread(nullptr))
        return B_BAD_THREAD_ID;
    ThreadTable& threads = table();
    std::unique_lock<std::mutex> guard(threads.fLock);
    std::shared_ptr<Thread> thread = threads.Find(id);
    if (!thread)
        return B_BAD_THREAD_ID;
    if (thread->state == State::kSuspended) {
        thread->state = State::kRunning;
        thread->changed.notify_all();
    }
    auto finished = [&] { return thread->state == State::kFinished; };
    if ((flags & B_RELATIVE_TIMEOUT) == 0 || timeout == B_INFINITE_TIMEOUT)
        thread->changed.wait(guard, finished);
    else if (!thread->changed.wait_for(
                 guard, std::chrono::microseconds(std::max<bigtime_t>(timeout, 0)), finished))
        return B_TIMED_OUT;
    if (exitValue != nullptr)
        *exitValue = thread->exitValue;
    threads.fThreads.erase(id);
    std::erase(threads.fFinished, id);
    return B_OK;
}

status_t rename_thread(thread_id id, const char* newName)
{
    ThreadTable& threads = table();
    std::lock_guard<std::mutex> guard(threads.fLock);
    std::shared_ptr<Thread> thread = threads.Find(id);
    if (!thread)
        return B_BAD_THREAD_ID;
    thread->name = newName != nullptr ? newName : "";
    return B_OK;
}

status_t get_thread_name(thread_id id, char* name, size_t size)
{
    if (name == nullptr || size == 0)
        return B_BAD_VALUE;
    ThreadTable& threads = table();
    std::lock_guard<std::mutex> guard(threads.fLock);
    std::shared_ptr<Thread> thread = threads.Find(id);
    if (!thread)
        return B_BAD_THREAD_ID;
    std::strncpy(name, thread->name.c_str(), size - 1);
    name[size - 1] = '\0';
    return B_OK;
}

thread_id find_thread(const char* name)
{
    if (name == nullptr) {
        // Threads the kit did not start (the main thread, library threads) get an id the
        // first time they ask.
        if (tThreadID < 0)
            tThreadID = sNextThreadID++;
        return tThreadID;
    }
    ThreadTable& threads = table();
    std::lock_guard<std::mutex> guard(threads.fLock);
    for (const auto& [id, thread] : threads.fThreads) {
        if (thread->state != State::kFinished && thread->name == name)
            return id;
    }
    return B_NAME_NOT_FOUND;
}
