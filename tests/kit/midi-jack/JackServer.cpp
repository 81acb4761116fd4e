#include "JackServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <OS.h>

#include "Servers.h"

JackServer& JackServer::Default()
{
    static JackServer sServer;
    return sServer;
}

bool JackServer::StartShared(std::string* reason)
{
    if (Running())
        return true;
    if (!Start(reason))
        return false;
    if (!fStopsAtEnd) {
        fStopsAtEnd = true;
        Servers::StopAtEnd([this] { Stop(); });
    }
    return true;
}

static bool server_answers()
{
    jack_status_t status;
    jack_client_t* probe = jack_client_open("velvane-probe", JackNoStartServer, &status);
    if (probe == NULL)
        return false;
    jack_client_close(probe);
    return true;
}

static void quiet(const char*) {}

// JACK keeps a small table of servers per user, and a server that was killed keeps its
// entry until a server of the same name starts again. Tests therefore take their names from
// a small pool, so that whatever a killed run left behind is reused, not piled up.
constexpr int kServerNames = 8;

bool JackServer::Start(std::string* reason)
{
    std::string jackd = find_program("jackd");
    if (jackd.empty()) {
        *reason = "jackd is not installed";
        return false;
    }
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    for (int i = 0; i < kServerNames; i++) {
        fName = "velvane-test-" + std::to_string(i);
        // A name is taken for as long as its lock is held: test processes that start at the
        // same moment never both take one (and one process's server never serves the other's
        // tests). The kernel lets the lock go with a process that dies.
        std::string lock = "/tmp/" + fName + ".lock";
        fLock = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fLock >= 0 && flock(fLock, LOCK_EX | LOCK_NB) != 0) {
            close(fLock);
            fLock = -1;
            continue;
        }
        setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
        if (!server_answers() && _Launch(jackd, reason))
            return true; // (one that answers is another user's, or a left-over)
        if (fLock >= 0)
            close(fLock);
        fLock = -1;
    }
    return false;
}

bool JackServer::_Launch(const std::string& jackd, std::string* reason, bool outOfProcess)
{
    // VELVANE_JACK_LOG names a file for the server's own messages, for debugging.
    const char* log = getenv("VELVANE_JACK_LOG");
    if (!fServer.Start({jackd, fRealTime ? "--realtime" : "--no-realtime", "-n", fName, "-d",
                        "dummy", "-r", "48000", "-p", std::to_string(fPeriod)},
                       {}, log != NULL ? log : "")) {
        *reason = fServer.Error();
        return false;
    }
    for (int i = 0; i < 200; i++) {
        if (outOfProcess ? !Run("jack_lsp").empty() : server_answers())
            return true;
        if (!fServer.Running()) {
            *reason = "jackd exited at once";
            return false;
        }
        snooze(50000);
    }
    Stop();
    *reason = "jackd did not accept clients within 10 s";
    return false;
}

void JackServer::Stop()
{
    if (!fServer.Running())
        return;
    fServer.Stop(2000);
    _ReleaseName();
}

void JackServer::_ReleaseName()
{
    if (fLock >= 0)
        close(fLock);
    fLock = -1;
}

void JackServer::Kill(int signal)
{
    if (!fServer.Running())
        return;
    fServer.Signal(signal);
    fServer.Wait(60000, NULL);
    fServer.Kill();
}

bool JackServer::Restart(std::string* reason, bool outOfProcess)
{
    if (fName.empty()) {
        *reason = "the server was never started";
        return false;
    }
    return _Launch(find_program("jackd"), reason, outOfProcess);
}

std::string JackServer::Run(const std::string& command) const
{
    return ChildProcess::Shell(command);
}
