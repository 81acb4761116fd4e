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

std::string find_program(const char* name)
{
    const char* path = getenv("PATH");
    std::string paths = path != NULL ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        std::string candidate = paths.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

JackServer& JackServer::Default()
{
    static JackServer sServer;
    return sServer;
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
    pid_t parent = getpid();
    fPid = fork();
    if (fPid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        // VELVANE_JACK_LOG names a file for the server's own messages, for debugging.
        const char* log = getenv("VELVANE_JACK_LOG");
        int null = open(log != NULL ? log : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::string period = std::to_string(fPeriod);
        execl(jackd.c_str(), "jackd", fRealTime ? "--realtime" : "--no-realtime", "-n",
              fName.c_str(), "-d", "dummy", "-r", "48000", "-p", period.c_str(), (char*)NULL);
        _exit(127);
    }
    if (fPid < 0) {
        *reason = std::string("fork failed: ") + strerror(errno);
        return false;
    }
    for (int i = 0; i < 200; i++) {
        if (outOfProcess ? !Run("jack_lsp").empty() : server_answers())
            return true;
        int status;
        if (waitpid(fPid, &status, WNOHANG) == fPid) {
            fPid = -1;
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
    if (fPid <= 0)
        return;
    struct LockRelease
    {
        int& fd;
        ~LockRelease()
        {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    } release{fLock};
    kill(fPid, SIGTERM);
    for (int i = 0; i < 100; i++) {
        if (waitpid(fPid, NULL, WNOHANG) == fPid) {
            fPid = -1;
            return;
        }
        snooze(20000);
    }
    kill(fPid, SIGKILL);
    waitpid(fPid, NULL, 0);
    fPid = -1;
}

void JackServer::Kill(int signal)
{
    if (fPid <= 0)
        return;
    kill(fPid, signal);
    waitpid(fPid, NULL, 0);
    fPid = -1;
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
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == NULL)
        return output;
    char buffer[512];
    size_t length;
    while ((length = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, length);
    pclose(pipe);
    return output;
}
