#pragma once

#include <sys/types.h>

#include <Message.h>
#include <Messenger.h>
#include <String.h>

namespace BPrivate {

// Messages between processes travel over a per-user Unix socket of the receiving
// application, as frames: a header (magic, length, target looper and handler tokens,
// flags) followed by the flattened message. Frames are size-limited and their content is
// untrusted: pointer fields are dropped and the peer must run as the same user.
constexpr size_t kMaxFrameSize = 1 << 20;
// magic, message length, looper token, handler token, flags
constexpr size_t kFrameHeaderSize = 5 * sizeof(uint32);

enum : uint32
{
    kFrameWantsReply = 0x1,
};

struct Frame
{
    int32 looperToken = 0;
    int32 handlerToken = BMessenger::kPreferredHandler;
    uint32 flags = 0;
    BMessage message;
};

// The folder of the sockets: $XDG_RUNTIME_DIR/kit-apps, or /tmp/kit-apps-<uid> when unset;
// created 0700 and refused unless it is a real folder of this user, closed to others.
status_t app_socket_directory(BString* directory);
// The socket and lock-file paths of a signature; the name is the signature reduced to
// safe characters plus a hash, so it never leaves the folder.
status_t app_socket_path(const char* signature, BString* socketPath, BString* lockPath);
// Connects to the running application of a signature, checking that it runs as this user.
status_t app_connect(const char* signature, int* fd, pid_t* peer);
// Sends one message to a remote target; with `reply`, waits for the answer.
status_t app_send(const BMessenger& target, const BMessage& message, const BMessenger& replyTo,
                  bigtime_t timeout, BMessage* reply, bigtime_t replyTimeout);
status_t write_frame(int fd, int32 looperToken, int32 handlerToken, uint32 flags,
                     const BMessage& message, bigtime_t timeout);
status_t read_frame(int fd, Frame* frame, bigtime_t timeout);
// The length of the message that a frame's header announces; B_BAD_DATA for a header that
// is no frame's or announces more than a frame may hold.
status_t frame_body_size(const char* header, size_t* size);
// A whole frame, header and message, as it arrived.
status_t parse_frame(const char* data, size_t size, Frame* frame);

} // namespace BPrivate
