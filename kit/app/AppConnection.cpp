/*
 * Assembles one frame from a socket over as many Read() calls as its bytes need. Between calls
 * fData keeps what has arrived, and fWanted is the total needed next: first the header, then the
 * header plus the body size it announces. The destructor closes the socket unless ReleaseFd() has
 * taken it.
 */
#include "AppConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace BPrivate {

AppConnection::AppConnection(int fd, pid_t peer, bigtime_t deadline)
    : fFd(fd), fPeer(peer), fDeadline(deadline)
{
}

AppConnection::~AppConnection()
{
    if (fFd >= 0)
        close(fFd);
}

int AppConnection::ReleaseFd()
{
    int fd = fFd;
    fFd = -1;
    return fd;
}

AppConnection::Result AppConnection::_Fail(status_t status)
{
    fStatus = status;
    return kBad;
}

AppConnection::Result AppConnection::Read(Frame* frame)
{
    for (;;) {
        size_t have = fData.size();
        fData.resize(fWanted);
        ssize_t got = recv(fFd, fData.data() + have, fWanted - have, MSG_DONTWAIT);
        // Cut back to the bytes really received, so that a short read or an error leaves no
        // padding in fData.
        fData.resize(have + (got > 0 ? size_t(got) : 0));
        if (got == 0)
            return have == 0 ? kHungUp : _Fail(B_BAD_DATA);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return kNeedMore;
            return _Fail(status_from_errno(errno));
        }
        if (fData.size() < fWanted)
            continue;
        if (fWanted == kFrameHeaderSize) {
            size_t bodySize = 0;
            if (frame_body_size(fData.data(), &bodySize) != B_OK)
                return _Fail(B_BAD_DATA);
            fWanted += bodySize;
            if (bodySize > 0)
                continue;
        }
        status_t status = parse_frame(fData.data(), fData.size(), frame);
        return status == B_OK ? kComplete : _Fail(status);
    }
}

} // namespace BPrivate
