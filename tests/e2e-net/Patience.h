#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// What the two suites across machines share: waiting for what other programs do, and whether a
// missing piece of the set-up is a skip (a developer's machine) or a failure (CI, and the test
// machine, where the set-up is promised).
namespace patience {

inline void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Whether `done` came true within `ms`, looking every 50 ms.
template <typename Condition> bool WaitUntil(Condition done, int ms)
{
    for (int waited = 0; waited <= ms; waited += 50) {
        if (done())
            return true;
        Pause(50);
    }
    return false;
}

inline bool Promised()
{
    const char* ci = getenv("CI");
    return getenv("VELVANE_VM") != nullptr || (ci != nullptr && strcmp(ci, "true") == 0);
}

} // namespace patience
