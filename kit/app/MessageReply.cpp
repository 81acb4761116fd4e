/*
 * Answers the received message on which SendReply is called. The short overloads wrap a command in
 * a message or a handler in a messenger, then pass on to two full versions: one just sends the
 * reply, the other also waits for an answer to it. Both mark a copy as a reply, leaving the
 * caller's message unchanged, and hand it to the reply token if there is one, or else send it to
 * fReplyTo.
 */
#include "Message.h"

#include "Handler.h"
#include "ReplyToken.h"

namespace {

BMessenger messenger_for(BHandler* handler)
{
    if (handler == nullptr)
        return BMessenger();
    return BMessenger(handler);
}

} // namespace

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
    BMessage reply(command);
    return SendReply(&reply, messenger_for(replyTo), B_INFINITE_TIMEOUT);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
    return SendReply(reply, messenger_for(replyTo), timeout);
}

status_t BMessage::SendReply(BMessage* reply, BMessenger replyTo, bigtime_t timeout)
{
    if (reply == nullptr)
        return B_BAD_VALUE;
    BMessage copy(*reply);
    copy.SetReply(true);
    copy.SetPrevious(*this);
    // A reply that was itself received may hold a token; a copy that kept it would hold back that
    // other sender's B_NO_REPLY.
    copy.SetReplySlot(nullptr);
    // The token takes precedence over fReplyTo, and delivery through it does not use the timeout.
    if (fReplyToken) {
        copy.SetReplyTo(replyTo);
        return fReplyToken->Deliver(copy) ? B_OK : B_DUPLICATE_REPLY;
    }
    if (!fReplyTo.IsValid())
        return B_BAD_REPLY;
    return fReplyTo.SendMessage(&copy, replyTo, timeout);
}

status_t BMessage::SendReply(uint32 command, BMessage* replyToReply)
{
    BMessage reply(command);
    return SendReply(&reply, replyToReply);
}

status_t BMessage::SendReply(BMessage* reply, BMessage* replyToReply, bigtime_t sendTimeout,
                             bigtime_t replyTimeout)
{
    if (reply == nullptr || replyToReply == nullptr)
        return B_BAD_VALUE;
    BMessage copy(*reply);
    copy.SetReply(true);
    copy.SetPrevious(*this);
    copy.SetReplySlot(nullptr);
    if (fReplyToken) {
        // A waiting sender cannot answer a reply: it only takes it.
        if (!fReplyToken->Deliver(copy))
            return B_DUPLICATE_REPLY;
        // No answer can follow, so the caller learns this at once and neither timeout is used.
        replyToReply->what = B_NO_REPLY;
        return B_OK;
    }
    if (!fReplyTo.IsValid())
        return B_BAD_REPLY;
    return fReplyTo.SendMessage(&copy, replyToReply, sendTimeout, replyTimeout);
}
