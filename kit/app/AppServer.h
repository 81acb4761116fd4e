#pragma once

#include <atomic>
#include <memory>
#include <signal.h>
#include <sys/types.h>
#include <vector>

#include <Messenger.h>
#include <OS.h>
#include <String.h>

namespace BPrivate {

class AppConnection;
struct Frame;

// The application's link to the outside: it owns the signature's socket (and the lock
// file that tells a live owner from a stale socket), receives messages from other
// processes on a thread of its own and posts them to the application, and turns SIGINT
// and SIGTERM into B_QUIT_REQUESTED. Connections are read side by side, each with its own
// deadline (`frameTimeout` from its arrival), so a silent or slow peer delays no other.
class AppServer
{
public:
    static constexpr bigtime_t kDefaultFrameTimeout = 1000000;
    // More connections than this at once and the oldest is given up.
    static constexpr size_t kMaxConnections = 64;

    explicit AppServer(const BMessenger& application,
                       bigtime_t frameTimeout = kDefaultFrameTimeout);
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

    // The wait of one round of the server's poll() until `until`, in milliseconds rounded up
    // (an expiry less than a millisecond away is never polled for in a busy loop); -1 for
    // B_INFINITE_TIMEOUT.
    static int PollTimeout(bigtime_t now, bigtime_t until);
    // Takes the connections at the indices `finished` (ascending) out of `connections`, the
    // others staying in their order.
    static void EraseFinished(std::vector<std::unique_ptr<AppConnection>>& connections,
                              const std::vector<size_t>& finished);

private:
    static int32 _ThreadEntry(void* data);
    static void _SignalHandler(int signal);
    void _Loop();
    int _PollTimeout(bigtime_t rate);
    void _Accept();
    // True when the connection is finished with (its frame posted, or given up).
    bool _Serve(AppConnection& connection);
    void _ExpireConnections();
    void _Post(AppConnection& connection, Frame& frame);
    void _Pulse();

    BMessenger fApplication;
    bigtime_t fFrameTimeout;
    std::vector<std::unique_ptr<AppConnection>> fConnections;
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
