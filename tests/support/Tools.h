#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

// Where a program lives on the PATH, or "" when it is not installed.
std::string find_program(const char* name);

// The first of these programs that is not installed, as the reason a test cannot run
// ("xdotool is not installed"), or "" when all are.
std::string missing_tools(std::initializer_list<const char*> programs);

// Whether the set-up is promised (in the test machine, or under CI=true): there a test
// that cannot run fails instead of skipping, since a skip would hide a missing install step.
bool setup_promised();

// Skips the test for the reason given, or fails it where the set-up is promised; does
// nothing when the reason is empty. For SetUp() and test bodies.
#define VELVANE_REQUIRE(reasonExpression)                                                          \
    do {                                                                                           \
        std::string velvaneReason = (reasonExpression);                                            \
        if (!velvaneReason.empty()) {                                                              \
            if (setup_promised())                                                                  \
                FAIL() << velvaneReason;                                                           \
            GTEST_SKIP() << velvaneReason;                                                         \
        }                                                                                          \
    } while (false)
