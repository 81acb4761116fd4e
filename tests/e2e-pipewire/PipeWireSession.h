#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"

// A PipeWire of the test's own: a session bus, the daemon and WirePlumber, in a runtime folder
// of the test's, with a driver node of its own (no sound card is needed: the driver's timer runs
// the graph). The desktop's logind is not there, so WirePlumber is told not to ask it who owns
// the seat (it gives up otherwise).
class PipeWireSession
{
public:
    ~PipeWireSession();

    // False, with the reason, when a part did not start.
    bool Start(std::string* reason);
    // What a program needs to reach this PipeWire ("NAME=value").
    const std::vector<std::string>& Environment() const { return fEnvironment; }
    const std::string& Dir() const { return fDir; }
    // Runs a PipeWire tool (pw-link, pw-metadata, ...) against this PipeWire; what it printed.
    std::string Run(const std::string& command) const;
    // Whether a port of this full name ("client:port") is in the graph, as an output or input.
    bool HasPort(const std::string& name, bool output) const;
    // The daemon's and the session manager's logs, for failure messages.
    std::string Log() const;

    // The tools these tests need, or the first one missing ("" when all are there).
    static std::string MissingTool();

private:
    std::string fDir;
    std::vector<std::string> fEnvironment;
    ChildProcess fBus;
    ChildProcess fServer;
    ChildProcess fManager;
};

// Whether a missing tool or server must fail the test rather than skip it.
bool in_ci();
// The text of a file, or "" when it cannot be read.
std::string read_file(const std::string& path);
// Checks the condition every tenth of a second until it holds or the patience (ms) ends.
template <typename Condition> bool eventually(Condition condition, int patience = 60000);

#include <chrono>
#include <thread>

template <typename Condition> bool eventually(Condition condition, int patience)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}
