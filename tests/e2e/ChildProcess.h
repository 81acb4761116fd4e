#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program started by the end-to-end tests. Every child dies with the test process
// (SIGKILL on the parent's death) and is killed at exit if a test left it running, so a
// failed assertion, a crash or the watchdog never leaves an X server, a JACK server or a
// mixer behind.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] (a path) with the test's environment plus `environment`
    // ("NAME=value", replacing variables of the same name); its output and error streams go
    // to `output` (a file path) or to /dev/null.
    bool Start(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, const std::string& output = "");
    // Waits up to `timeoutMs` for the program to end; true with its exit status (or 128 +
    // the signal that ended it).
    bool Wait(int timeoutMs, int* status);
    bool Running();
    void Signal(int signal);
    // SIGTERM, then SIGKILL when the program has not ended within `graceMs`; reaps it.
    // A JACK client killed outright can leave the metadata database of all JACK servers
    // locked, so JACK programs get the chance to close first.
    void Stop(int graceMs = 5000);
    // SIGKILL and reap.
    void Kill();
    pid_t Pid() const { return fPid; }

    // Where a program lives on the PATH, or "" when it is not installed.
    static std::string Find(const char* program);
    // Runs a shell command (with a time limit of its own) and returns what it printed.
    static std::string Shell(const std::string& command);

private:
    pid_t fPid = -1;
};
