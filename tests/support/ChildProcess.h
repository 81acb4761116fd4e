#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program started by the tests. Every child leads a process group of its own, which is
// what is signalled, so that whatever it started goes with it; it dies with the test
// process (SIGKILL on the parent's death) and is killed at exit if a test left it running,
// so a failed assertion, a crash or the watchdog never leaves an X server, a JACK server or
// a mixer behind.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] (a path) with the test's environment plus `environment`
    // ("NAME=value", replacing variables of the same name); its output and error streams go
    // to `output` (a file path) or to /dev/null. False when the program could not be
    // started; Error() then says why (the path and the system's reason).
    bool Start(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, const std::string& output = "");
    // Why the last Start() failed, or "".
    const std::string& Error() const { return fError; }
    // Waits up to `timeoutMs` for the program to end; true with its exit status (or 128 +
    // the signal that ended it).
    bool Wait(int timeoutMs, int* status);
    bool Running();
    // Signals the program's process group.
    void Signal(int signal);
    // SIGTERM, then SIGKILL when the program has not ended within `graceMs`; reaps it.
    // A JACK client killed outright can leave the metadata database of all JACK servers
    // locked, so JACK programs get the chance to close first.
    void Stop(int graceMs = 5000);
    // SIGKILL to the group and reap.
    void Kill();
    pid_t Pid() const { return fPid; }

    // Where a program lives on the PATH, or "" when it is not installed.
    static std::string Find(const char* program);
    // Runs arguments[0] (a path, or a name looked up on the PATH) and returns what it printed
    // on its output; its error stream is dropped. A program still running after `timeoutMs`
    // is killed with its process group: a tool that hangs costs the test its time limit,
    // never the whole run. `status` gets the exit status, 124 after the time limit, 127 when
    // the program could not be started.
    static std::string Run(const std::vector<std::string>& arguments, int timeoutMs = 15000,
                           int* status = nullptr);
    // Run() of `sh -c command`.
    static std::string Shell(const std::string& command, int timeoutMs = 15000,
                             int* status = nullptr);

private:
    void _Reap();

    pid_t fPid = -1;
    std::string fError;
};
