#include "AppServer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AppConnection.h"
#include "AppDefs.h"
#include "AppSocket.h"
#include "LooperCore.h"
#include "Message.h"
#include "ReplyToken.h"

#if defined(__SANITIZE_THREAD__)
#define KIT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIT_THREAD_SANITIZER 1
#endif
#endif

namespace BPrivate {

namespace {

// ThreadSanitizer holds back a signal handler until the receiving thread leaves a
// condition wait, which an idle looper never does; under it the quit signals are kept
// for the server thread alone. Elsewhere any thread may take them, as children inherit.
#ifdef KIT_THREAD_SANITIZER
constexpr bool kSignalsForServerOnly = true;
#else
constexpr bool kSignalsForServerOnly = false;
#endif

void set_quit_signals_blocked(bool blocked)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

// Written by the signal handler, read by the server thread: the only work a handler does.
std::atomic<int> sSignalWrite{-1};
int sSignalRead = -1;

constexpr bigtime_t kReplyWriteTimeout = 1000000;

// A connection whose sender waits for a reply; closed when the reply (or B_NO_REPLY) is out.
struct ReplyConnection
{
    explicit ReplyConnection(int fd) : fd(fd) {}
    ~ReplyConnection() { close(fd); }
    int fd;
};

// Codes of the kit's own (the first character '_') are what the kit sends itself: the
// display's events, a window's redraws and resizes, pulses. Another process has no business
// sending them (one '_WRS' with a huge size kept a window busy for good), except for these
// requests that other programs make of an application.
bool accepted_from_other_processes(uint32 code)
{
    if ((code >> 24) != '_')
        return true;
    switch (code) {
    case B_QUIT_REQUESTED:
    case B_ABOUT_REQUESTED:
    case B_ARGV_RECEIVED:
    case B_REFS_RECEIVED:
        return true;
    default:
        return false;
    }
}

std::string code_text(uint32 code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((code >> shift) & 0xFF);
        text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return text;
}

std::vector<std::string> own_arguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

} // namespace

AppServer::AppServer(const BMessenger& application, bigtime_t frameTimeout)
    : fApplication(application), fFrameTimeout(frameTimeout)
{
}

AppServer::~AppServer()
{
    if (fThread >= 0) {
        fStopping = true;
        char byte = 0;
        if (write(fWake[1], &byte, 1) < 0) {
            // The pipe cannot be full of wake-ups that nobody reads; nothing to do.
        }
        wait_for_thread(fThread, nullptr);
    }
    if (fSignalsInstalled) {
        if (kSignalsForServerOnly)
            set_quit_signals_blocked(false);
        sigaction(SIGINT, &fOldInt, nullptr);
        sigaction(SIGTERM, &fOldTerm, nullptr);
        int fd = sSignalWrite.exchange(-1);
        close(fd);
        close(sSignalRead);
        sSignalRead = -1;
    }
    fConnections.clear();
    for (int fd : fWake) {
        if (fd >= 0)
            close(fd);
    }
    if (fListenFd >= 0) {
        close(fListenFd);
        unlink(fSocketPath.String());
    }
    if (fLockFd >= 0)
        close(fLockFd);
}

status_t AppServer::Claim(const char* signature)
{
    BString lockPath;
    status_t status = app_socket_path(signature, &fSocketPath, &lockPath);
    if (status != B_OK)
        return status;
    // The lock dies with its process, so a socket left by a crashed owner is told apart
    // from a live one without guessing.
    int lockFd = open(lockPath.String(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return status_from_errno(errno);
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(lockFd);
        return error == EWOULDBLOCK ? B_ALREADY_RUNNING : status_from_errno(error);
    }
    unlink(fSocketPath.String());
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, fSocketPath.String(), sizeof(address.sun_path) - 1);
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(fSocketPath.String(), 0600) != 0 || listen(sock, SOMAXCONN) != 0) {
        status = status_from_errno(errno);
        if (sock >= 0)
            close(sock);
        close(lockFd);
        return status;
    }
    fLockFd = lockFd;
    fListenFd = sock;
    return B_OK;
}

status_t AppServer::Start()
{
    if (pipe2(fWake, O_CLOEXEC | O_NONBLOCK) != 0)
        return status_from_errno(errno);
    int signalPipe[2];
    if (sSignalWrite < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        sSignalRead = signalPipe[0];
        sSignalWrite = signalPipe[1];
        struct sigaction action = {};
        action.sa_handler = _SignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &fOldInt);
        sigaction(SIGTERM, &action, &fOldTerm);
        fSignalsInstalled = true;
        if (kSignalsForServerOnly)
            set_quit_signals_blocked(true);
    }
    fThread = spawn_thread(_ThreadEntry, "application server", B_NORMAL_PRIORITY, this);
    if (fThread < 0)
        return fThread;
    return resume_thread(fThread);
}

void AppServer::SetPulseRate(bigtime_t rate)
{
    fPulseRate = rate;
    char byte = 0;
    if (fWake[1] >= 0 && write(fWake[1], &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
}

void AppServer::_SignalHandler(int signal)
{
    int saved = errno;
    int fd = sSignalWrite.load();
    char byte = static_cast<char>(signal);
    if (fd >= 0 && write(fd, &byte, 1) < 0) {
        // Nothing is safe to do about it here; a quit request is already pending.
    }
    errno = saved;
}

int32 AppServer::_ThreadEntry(void* data)
{
    static_cast<AppServer*>(data)->_Loop();
    return 0;
}

void AppServer::_Loop()
{
    if (kSignalsForServerOnly)
        set_quit_signals_blocked(false);
    std::vector<pollfd> entries;
    for (;;) {
        bigtime_t rate = fPulseRate;
        int timeout = _PollTimeout(rate);
        // poll() passes over negative descriptors: without a socket only the pipes count.
        entries.assign({{fWake[0], POLLIN, 0}, {sSignalRead, POLLIN, 0}, {fListenFd, POLLIN, 0}});
        for (const std::unique_ptr<AppConnection>& connection : fConnections)
            entries.push_back({connection->Fd(), POLLIN, 0});
        int result = poll(entries.data(), entries.size(), timeout);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[0].revents != 0) {
            char bytes[16];
            while (read(fWake[0], bytes, sizeof(bytes)) > 0) {
            }
            if (fStopping)
                return;
        }
        if (entries[1].revents != 0) {
            char bytes[16];
            if (read(sSignalRead, bytes, sizeof(bytes)) > 0) {
                BMessage quit(B_QUIT_REQUESTED);
                fApplication.SendMessage(&quit, static_cast<BHandler*>(nullptr), 0);
            }
        }
        // In the order they arrived; finished ones leave afterwards, from the back.
        std::vector<size_t> finished;
        for (size_t i = 0; i < fConnections.size(); i++) {
            if (entries[3 + i].revents != 0 && _Serve(*fConnections[i]))
                finished.push_back(i);
        }
        EraseFinished(fConnections, finished);
        _ExpireConnections();
        if (entries[2].revents != 0)
            _Accept();
        if (rate > 0 && system_time() >= fNextPulse)
            _Pulse();
    }
}

// Until the next pulse or the nearest deadline of a connection.
int AppServer::_PollTimeout(bigtime_t rate)
{
    bigtime_t now = system_time();
    bigtime_t until = B_INFINITE_TIMEOUT;
    if (rate > 0) {
        if (fNextPulse == 0 || fNextPulse > now + rate)
            fNextPulse = now + rate;
        until = fNextPulse;
    }
    for (const std::unique_ptr<AppConnection>& connection : fConnections)
        until = min_c(until, connection->Deadline());
    return PollTimeout(now, until);
}

int AppServer::PollTimeout(bigtime_t now, bigtime_t until)
{
    if (until == B_INFINITE_TIMEOUT)
        return -1;
    bigtime_t milliseconds = (max_c<bigtime_t>(until - now, 0) + 999) / 1000;
    return static_cast<int>(min_c<bigtime_t>(milliseconds, INT_MAX));
}

void AppServer::EraseFinished(std::vector<std::unique_ptr<AppConnection>>& connections,
                              const std::vector<size_t>& finished)
{
    // From the back: each erase moves only connections that come after it.
    for (size_t i = finished.size(); i-- > 0;)
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(finished[i]));
}

void AppServer::_Pulse()
{
    fNextPulse = system_time() + fPulseRate;
    std::shared_ptr<LooperCore> core = find_looper(fApplication.LooperToken());
    // One pulse at a time: a busy application does not pile them up.
    if (core && core->queue.FindMessage(B_PULSE) == nullptr) {
        BMessage pulse(B_PULSE);
        fApplication.SendMessage(&pulse, static_cast<BHandler*>(nullptr), 0);
    }
}

void AppServer::_Accept()
{
    // Everything that is waiting, but a bounded number per round: a flood of connections
    // cannot keep the server from reading the ones it has.
    for (size_t accepted = 0; accepted < kMaxConnections; accepted++) {
        int fd = accept4(fListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ucred credentials = {};
        socklen_t length = sizeof(credentials);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
            credentials.uid != getuid()) {
            std::fprintf(stderr, "BApplication: refused a connection from user %u\n",
                         static_cast<unsigned>(credentials.uid));
            close(fd);
            continue;
        }
        if (fConnections.size() >= kMaxConnections) {
            // A real sender writes its frame at once; the oldest has had the longest chance.
            std::fprintf(stderr,
                         "BApplication: dropped a connection from process %d: too many at once\n",
                         static_cast<int>(fConnections.front()->Peer()));
            fConnections.erase(fConnections.begin());
        }
        fConnections.push_back(
            std::make_unique<AppConnection>(fd, credentials.pid, system_time() + fFrameTimeout));
    }
}

bool AppServer::_Serve(AppConnection& connection)
{
    Frame frame;
    switch (connection.Read(&frame)) {
    case AppConnection::kNeedMore:
        return false;
    case AppConnection::kComplete:
        _Post(connection, frame);
        break;
    case AppConnection::kHungUp:
        // A messenger that is being set up only asks whether the application runs: it
        // connects and hangs up without a word. That is no bad message.
        break;
    case AppConnection::kBad:
        std::fprintf(stderr, "BApplication: dropped a bad message from process %d: %s\n",
                     static_cast<int>(connection.Peer()), strerror(connection.Status()));
        break;
    }
    return true;
}

void AppServer::_ExpireConnections()
{
    bigtime_t now = system_time();
    for (size_t i = fConnections.size(); i-- > 0;) {
        if (fConnections[i]->Deadline() > now)
            continue;
        std::fprintf(stderr, "BApplication: dropped a bad message from process %d: %s\n",
                     static_cast<int>(fConnections[i]->Peer()), strerror(B_TIMED_OUT));
        fConnections.erase(fConnections.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void AppServer::_Post(AppConnection& connection, Frame& frame)
{
    pid_t peer = connection.Peer();
    if (!accepted_from_other_processes(frame.message.what)) {
        std::fprintf(stderr, "BApplication: refused the kit's own message '%s' from process %d\n",
                     code_text(frame.message.what).c_str(), static_cast<int>(peer));
        return;
    }
    int32 looperToken = frame.looperToken == 0 ? fApplication.LooperToken() : frame.looperToken;
    std::shared_ptr<LooperCore> core = find_looper(looperToken);
    if (!core) {
        std::fprintf(stderr, "BApplication: dropped a message from process %d: no such target\n",
                     static_cast<int>(peer));
        return;
    }
    BMessage* message = new BMessage(frame.message);
    message->SetTargetToken(frame.handlerToken);
    message->SetDelivered(true);
    message->SetSourceRemote(true);
    if ((frame.flags & kFrameWantsReply) != 0) {
        auto answer = std::make_shared<ReplyConnection>(connection.ReleaseFd());
        message->SetReplySlot(std::make_shared<ReplyToken>([answer](const BMessage& reply) {
            write_frame(answer->fd, 0, BMessenger::kPreferredHandler, 0, reply, kReplyWriteTimeout);
        }));
    }
    status_t status = core->queue.AddMessageIfRoom(message, core->capacity);
    if (status != B_OK) {
        std::fprintf(stderr, "BApplication: dropped a message from process %d: %s\n",
                     static_cast<int>(peer), strerror(status));
        delete message;
    }
}

status_t AppServer::SendRelaunch(const char* signature)
{
    std::vector<std::string> arguments = own_arguments();
    BMessage message(arguments.size() > 1 ? B_ARGV_RECEIVED : B_SILENT_RELAUNCH);
    if (arguments.size() > 1) {
        message.AddInt32("argc", static_cast<int32>(arguments.size()));
        for (const std::string& argument : arguments)
            message.AddString("argv", argument.c_str());
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)) != nullptr)
            message.AddString("cwd", cwd);
    }
    // The running instance holds the lock from its first moments but may not listen yet.
    status_t status = B_BAD_PORT_ID;
    for (int attempt = 0; attempt < 50; attempt++) {
        BMessenger running(signature, -1, &status);
        if (status == B_OK) {
            status = running.SendMessage(&message, static_cast<BHandler*>(nullptr), 1000000);
            if (status == B_OK)
                return B_OK;
        }
        snooze(20000);
    }
    return status;
}

} // namespace BPrivate
