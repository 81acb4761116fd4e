#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <string>

#include "ChildProcess.h"
#include "Tools.h"

// A private JACK server (dummy driver) for the tests of this process: started before the
// MIDI roster first looks for a service, stopped at the end in every path. jackd dies with
// the test process too, so a crash or a watchdog kill leaves no server behind.
class JackServer
{
public:
    // Starts jackd and waits until it accepts clients; false (with the reason) when it cannot.
    bool Start(std::string* reason);
    // Start(), unless it runs, for a server that the cases of a test program share: it is
    // stopped once they have all run (Servers.h). A program whose own environment stops the
    // server, after the clients that must go first, uses Start().
    bool StartShared(std::string* reason);
    // Before Start(): the frames per period (256 unless set).
    void SetPeriod(int frames) { fPeriod = frames; }
    // Before Start(): real-time scheduling for the server and its clients (off unless set).
    void SetRealTime(bool realTime) { fRealTime = realTime; }
    void Stop();
    // Ends the server with this signal (SIGKILL: as a crash would), waiting until it is gone.
    void Kill(int signal);
    // The same server name again, after Kill() or Stop(). libjack does not take clients
    // opened and closed on two threads at once: a process whose own threads may be doing so
    // has the server asked from another process instead (outOfProcess).
    bool Restart(std::string* reason, bool outOfProcess = false);
    bool Running() const { return fServer.Pid() > 0; }
    const std::string& Name() const { return fName; }

    // Runs a jackd2 tool against the server (a shell command, under a time limit) and
    // returns what it printed.
    std::string Run(const std::string& command) const;

    static JackServer& Default();

private:
    bool _Launch(const std::string& jackd, std::string* reason, bool outOfProcess = false);

    void _ReleaseName();

    ChildProcess fServer;
    int fLock = -1; // held while the server of fName runs
    int fPeriod = 256;
    bool fStopsAtEnd = false;
    bool fRealTime = false;
    std::string fName;
};
