/*
 * Carries messages between processes of one user over Unix stream sockets. A signature is turned
 * into a socket path, app_connect() opens it and checks the peer, and app_send() writes one frame
 * and, if asked, reads one frame back over the same connection. On the way in, frame_body_size()
 * judges the header before memory is set aside for the body, and parse_frame() accepts a buffer
 * only when it holds exactly one frame. Timeouts are turned into absolute deadlines once per
 * transfer, so a peer that trickles bytes cannot stretch them. Header fields stay in host byte
 * order, since both ends share a machine.
 */
#include "AppSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace BPrivate {

namespace {

constexpr uint32 kFrameMagic = 'KMSG';
constexpr size_t kMaxNameStem = 64;

// 32-bit FNV-1a, where the unsigned multiplication is meant to wrap. The result is part of the
// socket's file name, so two programs that compute it differently would not find each other.
uint32 fnv1a(const BString& text)
{
    uint32 hash = 2166136261u;
    for (int32 i = 0; i < text.Length(); i++) {
        hash ^= static_cast<uint8>(text.ByteAt(i));
        hash *= 16777619u;
    }
    return hash;
}

// Milliseconds left until `deadline` for poll(); -1 waits forever.
int poll_timeout(bigtime_t deadline)
{
    if (deadline < 0)
        return -1;
    bigtime_t left = deadline - system_time();
    // Rounded up, because wait_for() takes a poll() result of 0 as a timeout: 1500 µs left gives 2
    // ms, where rounding down would give up half a millisecond early.
    return left <= 0 ? 0 : static_cast<int>(min_c<bigtime_t>((left + 999) / 1000, INT32_MAX));
}

bigtime_t deadline_for(bigtime_t timeout)
{
    // The infinite value is singled out before the addition below, which it could overflow.
    if (timeout == B_INFINITE_TIMEOUT || timeout < 0)
        return -1;
    return system_time() + timeout;
}

// B_OK only means that the next call will not block. A hangup or socket error also ends the poll,
// and the send() or recv() that follows reports it.
status_t wait_for(int fd, short events, bigtime_t deadline)
{
    pollfd entry = {fd, events, 0};
    for (;;) {
        int result = poll(&entry, 1, poll_timeout(deadline));
        if (result > 0)
            return B_OK;
        if (result == 0)
            return B_TIMED_OUT;
        // After a signal the loop asks poll_timeout() again, so interruptions do not lengthen the
        // wait.
        if (errno != EINTR)
            return status_from_errno(errno);
    }
}

status_t write_all(int fd, const char* data, size_t size, bigtime_t deadline)
{
    while (size > 0) {
        status_t status = wait_for(fd, POLLOUT, deadline);
        if (status != B_OK)
            return status;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
        // the process. MSG_DONTWAIT keeps a large send from blocking past the deadline; it may
        // then take only part of the data, and the loop sends the rest.
        ssize_t written = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return status_from_errno(errno);
        }
        data += written;
        size -= written;
    }
    return B_OK;
}

status_t read_all(int fd, char* data, size_t size, bigtime_t deadline)
{
    while (size > 0) {
        status_t status = wait_for(fd, POLLIN, deadline);
        if (status != B_OK)
            return status;
        ssize_t got = recv(fd, data, size, MSG_DONTWAIT);
        // The peer closed before all requested bytes came, so the frame is cut short. A request
        // for 0 bytes never gets here and succeeds, as for an empty body.
        if (got == 0)
            return B_BAD_DATA;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return status_from_errno(errno);
        }
        data += got;
        size -= got;
    }
    return B_OK;
}

} // namespace

status_t app_socket_directory(BString* directory)
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    BString path;
    if (runtime != nullptr && runtime[0] == '/')
        path.SetToFormat("%s/kit-apps", runtime);
    else
        path.SetToFormat("/tmp/kit-apps-%u", static_cast<unsigned>(getuid()));
    if (mkdir(path.String(), 0700) != 0 && errno != EEXIST)
        return status_from_errno(errno);
    // Refuse a folder that another user could have prepared (or could write into).
    struct stat info;
    // lstat() examines the entry itself, so a symbolic link to a folder fails the S_ISDIR test.
    // Mode 0700 passes, 0750 does not.
    if (lstat(path.String(), &info) != 0)
        return status_from_errno(errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0)
        return B_PERMISSION_DENIED;
    *directory = path;
    return B_OK;
}

status_t app_socket_path(const char* signature, BString* socketPath, BString* lockPath)
{
    if (signature == nullptr || *signature == '\0')
        return B_BAD_VALUE;
    BString directory;
    status_t status = app_socket_directory(&directory);
    if (status != B_OK)
        return status;
    // Lowercased before both the stem and the hash, so signatures that differ only in case share
    // one socket.
    BString lower(signature);
    lower.ToLower();
    BString stem;
    for (int32 i = 0; i < lower.Length() && stem.Length() < static_cast<int32>(kMaxNameStem); i++) {
        char c = lower.ByteAt(i);
        bool safe = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+';
        // A slash becomes '_' and so does a leading dot: "application/x-App" gives
        // "application_x-app". Different signatures can end up with the same stem, also by the cut
        // at 64 characters; the hash of the whole lowercased signature tells them apart.
        stem += safe && !(c == '.' && stem.IsEmpty()) ? c : '_';
    }
    BString base;
    base.SetToFormat("%s/%s-%08x", directory.String(), stem.String(), fnv1a(lower));
    // Six covers the five-character suffix and the terminating NUL. With the 108-byte sun_path of
    // Linux, a base of 101 characters passes and 102 is refused, so the strncpy() in app_connect()
    // never shortens a path.
    if (static_cast<size_t>(base.Length()) + 6 >= sizeof(sockaddr_un::sun_path))
        return B_NAME_TOO_LONG;
    if (socketPath != nullptr)
        socketPath->SetToFormat("%s.sock", base.String());
    if (lockPath != nullptr)
        lockPath->SetToFormat("%s.lock", base.String());
    return B_OK;
}

// On success the caller owns `*fd` and must close it; on failure it is -1. A failed connect(), be
// it a missing socket or one nobody listens on, is reported as B_BAD_PORT_ID.
status_t app_connect(const char* signature, int* fd, pid_t* peer)
{
    *fd = -1;
    BString path;
    status_t status = app_socket_path(signature, &path, nullptr);
    if (status != B_OK)
        return status;
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return status_from_errno(errno);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.String(), sizeof(address.sun_path) - 1);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(sock);
        return B_BAD_PORT_ID;
    }
    ucred credentials = {};
    socklen_t length = sizeof(credentials);
    // The kernel supplies these credentials, not the peer. The process id lets app_send() notice
    // that the signature has changed hands.
    if (getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.uid != getuid()) {
        close(sock);
        return B_PERMISSION_DENIED;
    }
    *fd = sock;
    if (peer != nullptr)
        *peer = credentials.pid;
    return B_OK;
}

status_t write_frame(int fd, int32 looperToken, int32 handlerToken, uint32 flags,
                     const BMessage& message, bigtime_t timeout)
{
    ssize_t size = message.FlattenedSize();
    // The limit includes the 20-byte header, so a message may flatten to at most 1048556 bytes.
    if (size < 0 || static_cast<size_t>(size) + kFrameHeaderSize > kMaxFrameSize)
        return B_BAD_VALUE;
    std::vector<char> buffer(kFrameHeaderSize + size);
    uint32 header[5] = {kFrameMagic, static_cast<uint32>(size), static_cast<uint32>(looperToken),
                        static_cast<uint32>(handlerToken), flags};
    std::memcpy(buffer.data(), header, sizeof(header));
    status_t status = message.Flatten(buffer.data() + kFrameHeaderSize, size);
    if (status != B_OK)
        return status;
    return write_all(fd, buffer.data(), buffer.size(), deadline_for(timeout));
}

status_t frame_body_size(const char* header, size_t* size)
{
    uint32 fields[2];
    std::memcpy(fields, header, sizeof(fields));
    // The header size is taken from the limit rather than added to the announced length, so a huge
    // length cannot wrap around. Only the first 8 bytes of the header are read here.
    if (fields[0] != kFrameMagic || fields[1] > kMaxFrameSize - kFrameHeaderSize)
        return B_BAD_DATA;
    *size = fields[1];
    return B_OK;
}

status_t parse_frame(const char* data, size_t size, Frame* frame)
{
    size_t bodySize = 0;
    // The size is tested first because frame_body_size() reads from `data`. Extra bytes after the
    // body are refused just like missing ones.
    if (size < kFrameHeaderSize || frame_body_size(data, &bodySize) != B_OK ||
        size != kFrameHeaderSize + bodySize)
        return B_BAD_DATA;
    uint32 header[5];
    std::memcpy(header, data, sizeof(header));
    status_t status =
        frame->message.Unflatten(data + kFrameHeaderSize, bodySize, BMessage::kDropPointers);
    if (status != B_OK)
        return status;
    // Lets the receiver tell this message from a local one; BApplication comes forward for
    // B_ARGV_RECEIVED only when it is set.
    frame->message.SetSourceRemote(true);
    frame->looperToken = static_cast<int32>(header[2]);
    frame->handlerToken = static_cast<int32>(header[3]);
    frame->flags = header[4];
    return B_OK;
}

status_t read_frame(int fd, Frame* frame, bigtime_t timeout)
{
    // One deadline covers header and body together.
    bigtime_t deadline = deadline_for(timeout);
    std::vector<char> data(kFrameHeaderSize);
    status_t status = read_all(fd, data.data(), kFrameHeaderSize, deadline);
    size_t bodySize = 0;
    if (status == B_OK)
        status = frame_body_size(data.data(), &bodySize);
    if (status != B_OK)
        return status;
    data.resize(kFrameHeaderSize + bodySize);
    status = read_all(fd, data.data() + kFrameHeaderSize, bodySize, deadline);
    if (status != B_OK)
        return status;
    return parse_frame(data.data(), data.size(), frame);
}

status_t app_send(const BMessenger& target, const BMessage& message, const BMessenger& replyTo,
                  bigtime_t timeout, BMessage* reply, bigtime_t replyTimeout)
{
    if (target.Signature().IsEmpty())
        return B_BAD_PORT_ID;
    int fd = -1;
    pid_t peer = -1;
    status_t status = app_connect(target.Signature().String(), &fd, &peer);
    // Tokens only mean something inside the process that issued them, so a new owner of the
    // signature must not receive this message.
    if (status == B_OK && peer != target.Team())
        status = B_BAD_PORT_ID; // another instance now owns the signature
    if (status != B_OK) {
        if (fd >= 0)
            close(fd);
        return status == B_PERMISSION_DENIED ? status : B_BAD_PORT_ID;
    }
    BMessage copy(message);
    copy.SetReplyTo(replyTo);
    copy.SetReplySlot(nullptr);
    uint32 flags = reply != nullptr ? uint32(kFrameWantsReply) : 0;
    status = write_frame(fd, target.LooperToken(), target.HandlerToken(), flags, copy, timeout);
    // The answer has a time budget of its own that starts once the request is written. A peer that
    // closes without answering shows up as B_BAD_DATA and is returned as B_BAD_REPLY.
    if (status == B_OK && reply != nullptr) {
        Frame answer;
        status = read_frame(fd, &answer, replyTimeout);
        if (status == B_OK)
            *reply = answer.message;
        else if (status == B_BAD_DATA)
            status = B_BAD_REPLY;
    }
    close(fd);
    return status;
}

} // namespace BPrivate
