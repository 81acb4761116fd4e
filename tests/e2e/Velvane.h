#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"

// The mixer program as a user starts it: on the private X server, with a runtime folder
// of its own (so its single-launch socket is private to the test) and the MIDI service
// that the test asks for.
class Velvane
{
public:
    // `midi` is "alsa", "jack" or "local".
    Velvane(const std::string& display, const std::string& midi);
    ~Velvane();

    bool Launch() { return Launch(fProcess, "velvane.log"); }
    // Another launch of the same program with the same environment (a second instance).
    bool Launch(ChildProcess& process, const std::string& log,
                const std::vector<std::string>& arguments = {});
    // Sends 'New ' with the kit's message tool, as other software does; its exit status.
    int SendNew();

    ChildProcess& Process() { return fProcess; }
    const std::string& RuntimeDir() const { return fRuntimeDir; }
    std::string Log(const std::string& name = "velvane.log") const;
    // The log, and every thread's stack where gdb is installed: for a report of a mixer that
    // stopped answering, which says where it waits.
    std::string Report();
    std::vector<std::string> Environment() const;
    // Sets ("NAME=value") a variable of every later launch, replacing the usual one.
    void SetVariable(const std::string& assignment);

private:
    std::string fDisplay;
    std::string fMidi;
    std::string fRuntimeDir;
    ChildProcess fProcess;
    std::vector<std::string> fVariables;
};
