#pragma once

#include <vector>

#include <Messenger.h>
#include <SupportDefs.h>

class TarvoDevice;
class TarvoMix;

// Sends a mix downstream a little at a time (a few dozen messages every few milliseconds),
// so that no port's buffer overflows: each controller the mix may send, channel by channel
// and in the order of the controllers, then Master Volume. A new mix replaces the rest of
// the one being sent. Runs on the window's thread, paced by its own tick messages
// (kMixSenderTick), which go to `mixes`.
class TarvoMixSender
{
public:
    TarvoMixSender(TarvoDevice& device, const BMessenger& mixes);

    void Send(const TarvoMix& mix);
    // The tick: the next messages.
    void Continue();
    bool IsSending() const { return fNext < fQueue.size(); }

private:
    struct Message
    {
        uint8 channel; // 16: Master Volume
        uint8 controller;
        uint8 value;
    };

    void _SendBurst();

    TarvoDevice& fDevice;
    BMessenger fMixes;
    std::vector<Message> fQueue;
    size_t fNext = 0;
    bool fTickPending = false;
};
