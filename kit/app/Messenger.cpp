/*
 * Resolves target addresses and sends messages to them. An address is local when its team is this
 * process and its signature is empty. Local sends look up a LooperCore by token and queue a heap
 * copy of the message; other addresses with a team go through app_send. A synchronous local send
 * attaches a reply token to the queued copy and waits on the slot behind it. The flattened form
 * adds a signature, so that a local address can be reached from another process and becomes local
 * again when it comes back.
 */
#include "Messenger.h"

#include <unistd.h>

#include <cstring>

#include "AppSocket.h"
#include "Application.h"
#include "Handler.h"
#include "Looper.h"
#include "LooperCore.h"
#include "Message.h"
#include "ReplyToken.h"

using BPrivate::LooperCore;

namespace {

constexpr size_t kMaxSignatureBytes = 255;

// The application of this process, when `signature` names it.
bool is_own_application(const char* signature, team_id team)
{
    // A negative team leaves the process open, so it matches here too; any other team must be this
    // one.
    if (be_app == nullptr || (team >= 0 && team != BPrivate::current_team()))
        return false;
    return strcasecmp(be_app->Signature(), signature) == 0;
}

// Makes the heap copy that a looper queue takes over. The caller's message stays untouched, and a
// reply token it may hold is dropped, since a queued copy that kept it would hold back the answer
// to an earlier sender. The synchronous send sets its own token afterwards.
BMessage* prepared_copy(const BMessage& message, int32 handlerToken, const BMessenger& replyTo)
{
    BMessage* copy = new BMessage(message);
    copy->SetTargetToken(handlerToken);
    copy->SetReplyTo(replyTo);
    copy->SetReplySlot(nullptr);
    copy->SetDelivered(true);
    copy->SetSourceRemote(false);
    return copy;
}

} // namespace

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
    // On failure the fields keep their defaults, with team -1, so the messenger is invalid even
    // when the caller passes no result pointer.
    status_t status = B_OK;
    if (handler != nullptr) {
        BLooper* owner = handler->Looper();
        // A handler that belongs to no looper cannot receive messages, so it fails like one given
        // with the wrong looper.
        if (owner == nullptr || (looper != nullptr && looper != owner)) {
            status = B_MISMATCHED_VALUES;
        } else {
            fTeam = BPrivate::current_team();
            fLooperToken = owner->Core()->token;
            fHandlerToken = handler->Token();
        }
    } else if (looper != nullptr) {
        fTeam = BPrivate::current_team();
        fLooperToken = looper->Core()->token;
        fHandlerToken = kPreferredHandler;
    } else {
        status = B_BAD_VALUE;
    }
    if (result != nullptr)
        *result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
{
    status_t status = B_OK;
    if (signature == nullptr || !BApplication::IsValidSignature(signature)) {
        status = B_BAD_VALUE;
    } else if (is_own_application(signature, team)) {
        *this = BMessenger(be_app);
    } else {
        // The connection is only a probe: it tells whether the application answers and which
        // process is behind the socket, and is closed at once.
        int fd = -1;
        pid_t peer = -1;
        status = BPrivate::app_connect(signature, &fd, &peer);
        if (fd >= 0)
            close(fd);
        // The signature finds whichever instance owns the socket. Asking for team 120 when process
        // 130 answers therefore fails.
        if (status == B_OK && team >= 0 && peer != team)
            status = B_BAD_PORT_ID;
        if (status == B_OK)
            *this = MakeRemote(signature, peer, 0, kPreferredHandler);
    }
    if (result != nullptr)
        *result = status;
}

BMessenger BMessenger::MakeLocal(int32 looperToken, int32 handlerToken)
{
    BMessenger messenger;
    messenger.fTeam = BPrivate::current_team();
    messenger.fLooperToken = looperToken;
    messenger.fHandlerToken = handlerToken;
    return messenger;
}

BMessenger BMessenger::MakeRemote(const char* signature, team_id team, int32 looperToken,
                                  int32 handlerToken)
{
    BMessenger messenger;
    messenger.fTeam = team;
    messenger.fLooperToken = looperToken;
    messenger.fHandlerToken = handlerToken;
    messenger.fSignature = signature != nullptr ? signature : "";
    return messenger;
}

// Tests the target at this moment, and it may quit right after. A local target needs a registered
// looper whose queue is still open. A remote one is tried with a real connection on each call, and
// the answering process must still be the recorded team, so a restarted application makes old
// messengers invalid.
bool BMessenger::IsValid() const
{
    if (fTeam < 0)
        return false;
    if (IsTargetLocal()) {
        std::shared_ptr<LooperCore> core = BPrivate::find_looper(fLooperToken);
        return core && !core->queue.IsClosed();
    }
    if (fSignature.IsEmpty())
        return false;
    int fd = -1;
    pid_t peer = -1;
    status_t status = BPrivate::app_connect(fSignature.String(), &fd, &peer);
    if (fd >= 0)
        close(fd);
    return status == B_OK && peer == fTeam;
}

bool BMessenger::IsTargetLocal() const
{
    // Both tests are needed: MakeRemote with this process' id and a signature still gives an
    // address that goes through the socket.
    return fTeam == BPrivate::current_team() && fSignature.IsEmpty();
}

// A null handler together with a non-null looper means that the looper's preferred handler is the
// target. Both are null for a remote target or a looper that is gone.
BHandler* BMessenger::Target(BLooper** looper) const
{
    BLooper* owner = nullptr;
    BHandler* handler = nullptr;
    if (IsTargetLocal()) {
        if (std::shared_ptr<LooperCore> core = BPrivate::find_looper(fLooperToken))
            owner = core->looper;
        if (owner != nullptr && fHandlerToken != kPreferredHandler)
            handler = BPrivate::find_handler(fHandlerToken);
    }
    if (looper != nullptr)
        *looper = owner;
    return handler;
}

bool BMessenger::LockTarget() const
{
    return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

// On B_OK the looper stays locked and the caller must unlock it. The shared pointer keeps the core
// alive during the wait, even if the looper goes away meanwhile.
status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
    if (!IsTargetLocal())
        return B_BAD_VALUE;
    std::shared_ptr<LooperCore> core = BPrivate::find_looper(fLooperToken);
    if (!core)
        return B_BAD_VALUE;
    status_t status = core->Lock(timeout);
    // The looper may have gone while this thread waited, so it is checked again under the lock,
    // which must be released before failing.
    if (status == B_OK && core->looper == nullptr) {
        core->Unlock();
        return B_BAD_VALUE;
    }
    return status;
}

// #pragma mark - sending

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
    BMessenger replyAddress;
    // A handler without a looper gives an empty reply address, and the message is still sent.
    if (replyTo != nullptr && replyTo->Looper() != nullptr)
        replyAddress = BMessenger(replyTo);
    return SendMessage(message, replyAddress, timeout);
}

status_t BMessenger::SendMessage(BMessage* message, BMessenger replyTo, bigtime_t timeout) const
{
    if (message == nullptr)
        return B_BAD_VALUE;
    if (fTeam < 0)
        return B_BAD_PORT_ID;
    if (!IsTargetLocal())
        return BPrivate::app_send(*this, *message, replyTo, timeout, nullptr, 0);
    std::shared_ptr<LooperCore> core = BPrivate::find_looper(fLooperToken);
    if (!core)
        return B_BAD_PORT_ID;
    // The looper's own thread would wait for itself.
    bigtime_t wait = core->thread == find_thread(nullptr) ? 0 : timeout;
    // The queue owns the copy only once AddMessageWaiting returns B_OK; after any other status it
    // is still ours to delete.
    BMessage* copy = prepared_copy(*message, fHandlerToken, replyTo);
    status_t status = core->queue.AddMessageWaiting(copy, core->capacity, wait);
    if (status != B_OK)
        delete copy;
    return status;
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
    BMessage message(command);
    return SendMessage(&message, reply);
}

// Sends and then waits, with a separate timeout for each step: a full queue can use up
// deliveryTimeout, and replyTimeout starts only after the message is queued. The reply message is
// filled in by the wait, so it is unchanged if a local delivery fails.
status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
                                 bigtime_t replyTimeout) const
{
    if (message == nullptr || reply == nullptr)
        return B_BAD_VALUE;
    if (fTeam < 0)
        return B_BAD_PORT_ID;
    if (!IsTargetLocal()) {
        return BPrivate::app_send(*this, *message, BMessenger(), deliveryTimeout, reply,
                                  replyTimeout);
    }
    std::shared_ptr<LooperCore> core = BPrivate::find_looper(fLooperToken);
    if (!core)
        return B_BAD_PORT_ID;
    // Waiting for a looper that this thread runs or holds locked could never end.
    thread_id me = find_thread(nullptr);
    if (core->thread == me || core->IsLockedBy(me))
        return B_MESSAGE_TO_SELF;
    // The slot is shared between this call and the token. If the wait times out, a late reply goes
    // into the slot, which the token keeps alive, and not into the caller's message.
    auto slot = std::make_shared<BPrivate::ReplySlot>();
    BMessage* copy = prepared_copy(*message, fHandlerToken, BMessenger());
    // This must follow prepared_copy, which clears the token. From here the queued copy carries
    // it, so deleting that copy unanswered ends the wait with B_NO_REPLY.
    copy->SetReplySlot(BPrivate::ReplyToken::ForSlot(slot));
    status_t status = core->queue.AddMessageWaiting(copy, core->capacity, deliveryTimeout);
    if (status != B_OK) {
        delete copy;
        return status;
    }
    return slot->Wait(replyTimeout, reply);
}

// #pragma mark - comparison and flattening

bool BMessenger::operator==(const BMessenger& other) const
{
    return fTeam == other.fTeam && fLooperToken == other.fLooperToken &&
           fHandlerToken == other.fHandlerToken && fSignature.ICompare(other.fSignature) == 0;
}

// Orders by team, looper token, handler token and then signature. The signature is compared
// without regard to case, as in operator==, so two messengers are equal exactly when neither sorts
// before the other.
bool BMessenger::operator<(const BMessenger& other) const
{
    if (fTeam != other.fTeam)
        return fTeam < other.fTeam;
    if (fLooperToken != other.fLooperToken)
        return fLooperToken < other.fLooperToken;
    if (fHandlerToken != other.fHandlerToken)
        return fHandlerToken < other.fHandlerToken;
    return fSignature.ICompare(other.fSignature) < 0;
}

namespace {

// team, looper token, handler token, signature length (uint16), signature bytes
constexpr size_t kFixedBytes = 3 * sizeof(int32) + sizeof(uint16);

BString flattened_signature(const BMessenger& messenger)
{
    // A local target is reachable from elsewhere only through this process' application.
    if (!messenger.Signature().IsEmpty())
        return messenger.Signature();
    if (be_app != nullptr && messenger.IsTargetLocal())
        return BString(be_app->Signature());
    return BString();
}

} // namespace

// The fixed part is 14 bytes: three 4-byte values and a 2-byte length. A signature of 20 bytes
// makes 34 in all.
ssize_t BMessenger::FlattenedSize() const
{
    BString signature = flattened_signature(*this);
    return static_cast<ssize_t>(kFixedBytes +
                                min_c<size_t>(signature.Length(), kMaxSignatureBytes));
}

// The buffer must hold FlattenedSize() bytes. The values are copied with memcpy because the buffer
// need not be aligned, and they keep this machine's byte order.
void BMessenger::Flatten(uint8* buffer) const
{
    BString signature = flattened_signature(*this);
    uint16 length = static_cast<uint16>(min_c<size_t>(signature.Length(), kMaxSignatureBytes));
    int32 values[3] = {fTeam, fLooperToken, fHandlerToken};
    std::memcpy(buffer, values, sizeof(values));
    std::memcpy(buffer + sizeof(values), &length, sizeof(length));
    std::memcpy(buffer + kFixedBytes, signature.String(), length);
}

// Reads what Flatten wrote. All checks come before the first assignment, so malformed data leaves
// this messenger as it was.
bool BMessenger::Unflatten(const uint8* buffer, size_t size)
{
    if (buffer == nullptr || size < kFixedBytes)
        return false;
    int32 values[3];
    uint16 length;
    std::memcpy(values, buffer, sizeof(values));
    std::memcpy(&length, buffer + sizeof(values), sizeof(length));
    // The size must match exactly: a stated length of 20 needs 34 bytes, and both a cut-off buffer
    // and one with trailing bytes are refused.
    if (length > kMaxSignatureBytes || size != kFixedBytes + length)
        return false;
    BString signature(reinterpret_cast<const char*>(buffer + kFixedBytes), length);
    // Refuses a signature that comes out shorter than stated, as a zero byte inside it can cause.
    if (signature.Length() != length)
        return false;
    // The signature is dropped for this process' own team, because a local target is recognised by
    // an empty one. A negative team stands for an invalid messenger and still counts as
    // well-formed.
    if (values[0] == BPrivate::current_team())
        *this = MakeLocal(values[1], values[2]);
    else if (values[0] < 0)
        *this = BMessenger();
    else
        *this = MakeRemote(signature.String(), values[0], values[1], values[2]);
    return true;
}
