#pragma once

#include <sys/types.h>

#include <OS.h>
#include <String.h>

class BHandler;
class BLooper;
class BMessage;

// An address of a handler: a looper of this process (and optionally one of its handlers),
// or an application of another process reached through its per-user socket. A messenger
// holds tokens, never pointers, so it outlives its target safely: sending to a target that
// has quit fails with B_BAD_PORT_ID.
class BMessenger
{
public:
    BMessenger();
    // A target in this process. With a handler, the looper is the handler's own (a given
    // looper must match it); with only a looper, messages go to its preferred handler.
    BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
    // The running application with this signature (team -1: whichever instance owns the
    // signature's socket). Fails with B_BAD_VALUE for a bad signature and B_BAD_PORT_ID
    // when no such application runs.
    BMessenger(const char* signature, team_id team = -1, status_t* result = NULL);
    BMessenger(const BMessenger& other) = default;
    BMessenger& operator=(const BMessenger& other) = default;
    ~BMessenger() = default;

    bool IsValid() const;
    bool IsTargetLocal() const;
    team_id Team() const { return fTeam; }
    // The target; only meaningful for a local target that is still alive.
    BHandler* Target(BLooper** looper) const;
    bool LockTarget() const;
    status_t LockTargetWithTimeout(bigtime_t timeout) const;

    // Asynchronous sends. A full port waits up to the timeout (0: fail at once with
    // B_WOULD_BLOCK); a messenger targeting the caller's own looper never waits.
    status_t SendMessage(uint32 command, BHandler* replyTo = NULL) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = NULL,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    status_t SendMessage(BMessage* message, BMessenger replyTo,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    // Synchronous sends: wait for the target's reply (B_NO_REPLY when the target deleted
    // the message without answering). Sending to the caller's own looper fails with
    // B_MESSAGE_TO_SELF instead of deadlocking.
    status_t SendMessage(uint32 command, BMessage* reply) const;
    status_t SendMessage(BMessage* message, BMessage* reply,
                         bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
                         bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

    bool operator==(const BMessenger& other) const;
    bool operator!=(const BMessenger& other) const { return !(*this == other); }
    bool operator<(const BMessenger& other) const;

    // Kit internals: the tokens that name the target, and the bytes of a messenger inside
    // a flattened message (B_MESSENGER_TYPE).
    int32 LooperToken() const { return fLooperToken; }
    int32 HandlerToken() const { return fHandlerToken; }
    const BString& Signature() const { return fSignature; }
    static BMessenger MakeLocal(int32 looperToken, int32 handlerToken);
    static BMessenger MakeRemote(const char* signature, team_id team, int32 looperToken,
                                 int32 handlerToken);
    ssize_t FlattenedSize() const;
    void Flatten(uint8* buffer) const;
    // Reads bytes that may come from another process; false for malformed data.
    bool Unflatten(const uint8* buffer, size_t size);

    // Handler token that stands for "the looper's preferred handler".
    static constexpr int32 kPreferredHandler = -2;

private:
    team_id fTeam = -1;
    int32 fLooperToken = -1;
    int32 fHandlerToken = kPreferredHandler;
    BString fSignature; // the remote application's signature; empty for a local target
};
