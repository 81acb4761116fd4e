#pragma once

#include <atomic>
#include <signal.h>
#include <sys/types.h>

#include <Messenger.h>
#include <OS.h>
#include <String.h>

namespace BPrivate {

// The application's link to the outside: it owns the signature's socket (and the lock
// file that tells a live owner from a stale socket), receives messages from other
// processes on a thread of its own and posts them to the application, and turns SIGINT
// and SIGTERM into B_QUIT_REQUESTED.
class AppServer
{
public:
    explicit AppServer(const BMessenger& application);
    ~AppServer();
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    // B_OK when this process now owns the signature's socket, B_ALREADY_RUNNING when a
    // live instance does, another error when there is no usable socket folder.
    status_t Claim(const char* signature);
    bool OwnsSocket() const { return fListenFd >= 0; }
    // Starts the thread and installs the signal handlers.
    status_t Start();
    void SetPulseRate(bigtime_t rate);

    // Hands a second launch over to the running instance: its arguments as
    // B_ARGV_RECEIVED, or B_SILENT_RELAUNCH when it has none.
    static status_t SendRelaunch(const char* signature);

private:
    static int32 _ThreadEntry(void* data);
    static void _SignalHandler(int signal);
    void _Loop();
    void _Accept();
    void _Post(int fd, pid_t peer);
    void _Pulse();

    BMessenger fApplication;
    BString fSocketPath;
    int fLockFd = -1;
    int fListenFd = -1;
    int fWake[2] = {-1, -1};
    thread_id fThread = -1;
    bool fSignalsInstalled = false;
    struct sigaction fOldInt;
    struct sigaction fOldTerm;
    std::atomic<bool> fStopping{false};
    std::atomic<bigtime_t> fPulseRate{0};
    bigtime_t fNextPulse = 0;
};

} // namespace BPrivate
