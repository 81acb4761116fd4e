#pragma once

#include <chrono>

// Waiting in the tests: for something another process or thread does, never for speed.

void Pause(int ms);

// Polls the condition every `stepMs` until it holds or `ms` have passed; whether it held.
template <typename Condition> bool Eventually(Condition condition, int ms, int stepMs = 50)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Pause(stepMs);
    }
    return true;
}
