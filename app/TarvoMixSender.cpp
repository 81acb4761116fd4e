#include "TarvoMixSender.h"

#include <FrameClock.h>
#include <OS.h>

#include "TarvoDevice.h"
#include "TarvoMix.h"
#include "TarvoMixMessages.h"

namespace {

constexpr size_t kBurst = 16;
constexpr bigtime_t kPace = 5000;
constexpr uint8 kMasterVolume = 16;

} // namespace

TarvoMixSender::TarvoMixSender(TarvoDevice& device, const BMessenger& mixes)
    : fDevice(device), fMixes(mixes)
{
}

void TarvoMixSender::Send(const TarvoMix& mix)
{
    fQueue.clear();
    fNext = 0;
    for (int32 controller = 0; controller < 128; controller++) {
        if (!TarvoMix::IsSent(uint8(controller)))
            continue;
        for (int32 channel = 0; channel < 16; channel++) {
            if (mix.Holds(uint8(controller), uint8(channel)))
                fQueue.push_back(
                    {uint8(channel), uint8(controller), mix.fValues[controller][channel]});
        }
    }
    if (mix.fMaster >= 0)
        fQueue.push_back({kMasterVolume, 0, uint8(mix.fMaster)});
    _SendBurst();
}

void TarvoMixSender::Continue()
{
    fTickPending = false;
    _SendBurst();
}

void TarvoMixSender::_SendBurst()
{
    for (size_t sent = 0; sent < kBurst && fNext < fQueue.size(); sent++, fNext++) {
        const Message& message = fQueue[fNext];
        if (message.channel == kMasterVolume)
            fDevice.SetMasterVolume(message.value);
        else
            fDevice.SendControlChange(message.channel, message.controller, message.value);
    }
    if (IsSending() && !fTickPending) {
        fTickPending = true;
        BPrivate::FrameClock::Default().Schedule(fMixes, kMixSenderTick, system_time() + kPace);
    }
}
