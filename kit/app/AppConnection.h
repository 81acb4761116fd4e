#pragma once

#include <sys/types.h>

#include <vector>

#include <OS.h>

#include "AppSocket.h"

namespace BPrivate {

// One connection that another process made to the application's socket, read as its bytes
// arrive, without ever waiting: the server reads many at once, each against a deadline of
// its own, so a silent or slow peer holds up nobody but itself.
class AppConnection
{
public:
    enum Result
    {
        kNeedMore, // the frame is not complete yet
        kComplete, // a whole frame was read
        kHungUp,   // the peer left without a word (a messenger asking whether we run)
        kBad,      // broken bytes or a broken connection; Status() tells which
    };

    AppConnection(int fd, pid_t peer, bigtime_t deadline);
    ~AppConnection();
    AppConnection(const AppConnection&) = delete;
    AppConnection& operator=(const AppConnection&) = delete;

    int Fd() const { return fFd; }
    pid_t Peer() const { return fPeer; }
    bigtime_t Deadline() const { return fDeadline; }
    status_t Status() const { return fStatus; }

    // Reads what has arrived; with kComplete the frame is in *frame.
    Result Read(Frame* frame);
    // Hands the socket over (to answer the sender later); the connection no longer closes it.
    int ReleaseFd();

private:
    Result _Fail(status_t status);

    int fFd;
    pid_t fPeer;
    bigtime_t fDeadline;
    status_t fStatus = B_OK;
    std::vector<char> fData;
    size_t fWanted = kFrameHeaderSize;
};

} // namespace BPrivate
