#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <OS.h>

namespace midi_test {

// How long a test waits for something that should happen at once; only a guard against hangs.
constexpr bigtime_t kPatience = 5000000;

// Entries that one thread adds and another waits for, as text.
class Waitable
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(fLock);
        fEntries.push_back(entry);
        fChanged.notify_all();
    }
    // Waits until there are `count` entries (or the patience ends) and returns them all.
    std::vector<std::string> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait_for(lock, std::chrono::microseconds(kPatience),
                          [&] { return fEntries.size() >= count; });
        return fEntries;
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(fLock);
        std::vector<std::string> entries;
        entries.swap(fEntries);
        return entries;
    }
    // Waits until an entry equal to `entry` arrives.
    bool WaitForEntry(const std::string& entry, bigtime_t patience = kPatience)
    {
        std::unique_lock<std::mutex> lock(fLock);
        return fChanged.wait_for(lock, std::chrono::microseconds(patience), [&] {
            for (const std::string& e : fEntries) {
                if (e == entry)
                    return true;
            }
            return false;
        });
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::string> fEntries;
};

} // namespace midi_test
