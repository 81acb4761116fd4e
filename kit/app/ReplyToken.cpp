/*
 * Passes one reply from the answering thread to a waiting sender. A ReplyToken lets the first
 * answer through, or sends B_NO_REPLY when it is destroyed unanswered; a token made by ForSlot
 * puts that answer into a ReplySlot, where Wait picks it up.
 */
#include "ReplyToken.h"

#include <chrono>

#include "AppDefs.h"
#include "Message.h"

namespace BPrivate {

status_t ReplySlot::Wait(bigtime_t timeout, BMessage* out)
{
    std::unique_lock<std::mutex> guard(lock);
    // Testing done covers both a reply that came before the wait and a spurious wakeup.
    if (timeout == B_INFINITE_TIMEOUT)
        changed.wait(guard, [&] { return done; });
    else
        changed.wait_for(guard, std::chrono::microseconds(max_c<bigtime_t>(timeout, 0)),
                         [&] { return done; });
    if (!done)
        return B_TIMED_OUT;
    if (out != nullptr && reply)
        *out = *reply;
    return B_OK;
}

void ReplySlot::Fill(const BMessage& message)
{
    // Copied before locking, so the lock is held only briefly.
    auto copy = std::make_unique<BMessage>(message);
    std::lock_guard<std::mutex> guard(lock);
    if (done)
        return;
    reply = std::move(copy);
    done = true;
    changed.notify_all();
}

ReplyToken::ReplyToken(std::function<void(const BMessage&)> deliver) : fDeliver(std::move(deliver))
{
}

ReplyToken::~ReplyToken()
{
    // The atomic exchange lets exactly one caller win, even when several threads answer at once.
    if (!fReplied.exchange(true)) {
        BMessage noReply(B_NO_REPLY);
        noReply.SetReply(true);
        fDeliver(noReply);
    }
}

bool ReplyToken::Deliver(const BMessage& reply)
{
    if (fReplied.exchange(true))
        return false;
    fDeliver(reply);
    return true;
}

std::shared_ptr<ReplyToken> ReplyToken::ForSlot(std::shared_ptr<ReplySlot> slot)
{
    // The lambda shares the slot, so a reply after a timeout still has somewhere to go.
    return std::make_shared<ReplyToken>([slot](const BMessage& reply) { slot->Fill(reply); });
}

} // namespace BPrivate
