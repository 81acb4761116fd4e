#pragma once

#include <functional>

#include <gtest/gtest.h>

// The servers a test program shares between its cases (X, JACK) live as long as the
// program: each says how it stops when it first starts, and they are stopped, the last
// started first, once every case has run.
class Servers : public ::testing::Environment
{
public:
    static void StopAtEnd(std::function<void()> stop);
    void TearDown() override;
};
