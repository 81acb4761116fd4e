#include <sys/types.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ScratchFolder.h"

namespace {

// Whether the process ends within a few seconds. Not this process's child, it is gone once
// killed, or a zombie for a moment until whoever adopted it reaps it.
bool Ends(pid_t pid)
{
    for (int i = 0; i < 500; i++) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string number, name, state;
        if (!(stat >> number >> name >> state) || state == "Z")
            return true;
        ChildProcess::Run({"sleep", "0.01"});
    }
    return false;
}

// What a grandchild left in the background wrote as its process id.
pid_t ReadPid(const std::string& file)
{
    pid_t pid = -1;
    std::ifstream(file) >> pid;
    return pid;
}

} // namespace

// A program that is not there is reported as such, with its path and the system's reason,
// not as one that started and then did nothing.
TEST(ChildProcessTest, AProgramThatCannotStartSaysWhy)
{
    ChildProcess child;
    EXPECT_FALSE(child.Start({"/nonexistent/velvane"}));
    EXPECT_EQ(child.Error(), "cannot start /nonexistent/velvane: No such file or directory");
    EXPECT_FALSE(child.Running());

    EXPECT_TRUE(child.Start({"/bin/true"}));
    EXPECT_EQ(child.Error(), "");
}

// A tool that hangs, with a program of its own in the background, is ended with everything
// it started once its time is up, and what it printed until then is kept.
TEST(ChildProcessTest, AToolPastItsTimeIsEndedWithItsProcessGroup)
{
    ScratchFolder folder("velvane-child-test");
    std::string file = folder.Path() + "/grandchild";
    int status = -1;
    std::string output = ChildProcess::Shell(
        "sleep 300 & echo $! >" + file + "; echo started; exec sleep 300", 500, &status);
    EXPECT_EQ(output, "started\n");
    EXPECT_EQ(status, 124);
    pid_t grandchild = ReadPid(file);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(Ends(grandchild)) << "the tool's background program outlived it";
}

// Stopping a program ends what it started too.
TEST(ChildProcessTest, StopEndsTheProgramsProcessGroup)
{
    ScratchFolder folder("velvane-child-test");
    std::string file = folder.Path() + "/grandchild";
    ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "sleep 300 & echo $! >" + file + "; wait"}));
    pid_t grandchild = -1;
    for (int i = 0; i < 500 && grandchild <= 0; i++) {
        grandchild = ReadPid(file);
        if (grandchild <= 0)
            ChildProcess::Run({"sleep", "0.01"});
    }
    ASSERT_GT(grandchild, 0);
    child.Stop(2000);
    EXPECT_FALSE(child.Running());
    EXPECT_TRUE(Ends(grandchild)) << "the program's background child outlived it";
}

TEST(ChildProcessTest, RunGivesTheExitStatusAndTheOutput)
{
    int status = -1;
    EXPECT_EQ(ChildProcess::Shell("echo one; echo two >&2; exit 3", 15000, &status), "one\n");
    EXPECT_EQ(status, 3);
    EXPECT_EQ(ChildProcess::Run({"no-such-tool-here"}, 15000, &status), "");
    EXPECT_EQ(status, 127);
}
