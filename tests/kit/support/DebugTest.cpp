#include <Debug.h>

#include <string>

#include <gtest/gtest.h>

namespace {
std::string sReported;
}

TEST(DebugTest, HookObservesReport)
{
    debugger_hook previous = set_debugger_hook([](const char* message) { sReported = message; });
    debugger("misuse");
    set_debugger_hook(previous);
    EXPECT_EQ(sReported, "misuse");
}

TEST(DebugTest, DefaultStopsTheProcessWithTheMessage)
{
    EXPECT_DEATH(debugger("You need a valid object"), "debugger: You need a valid object");
}
