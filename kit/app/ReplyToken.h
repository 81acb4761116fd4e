#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <OS.h>

class BMessage;

namespace BPrivate {

// Where a synchronous sender waits for its reply.
struct ReplySlot
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::unique_ptr<BMessage> reply;

    // Waits up to `timeout`; B_TIMED_OUT when nothing came.
    status_t Wait(bigtime_t timeout, BMessage* reply);
    void Fill(const BMessage& reply);
};

// Carried by the delivered message (and its copies) of a synchronous send. The first
// reply goes to the sender; when the last copy dies unanswered, the sender gets B_NO_REPLY.
struct ReplyToken
{
    explicit ReplyToken(std::function<void(const BMessage&)> deliver);
    ~ReplyToken();
    ReplyToken(const ReplyToken&) = delete;
    ReplyToken& operator=(const ReplyToken&) = delete;

    // False when the sender already has its reply.
    bool Deliver(const BMessage& reply);
    bool Replied() const { return fReplied; }

    // A token that fills a slot of this process.
    static std::shared_ptr<ReplyToken> ForSlot(std::shared_ptr<ReplySlot> slot);

private:
    std::function<void(const BMessage&)> fDeliver;
    std::atomic<bool> fReplied{false};
};

} // namespace BPrivate
