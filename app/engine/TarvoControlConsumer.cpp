#include "TarvoControlConsumer.h"

#include <Message.h>
#include <ZMidiUtils.h>

#include "TarvoMixerMessages.h"

namespace {

// How long a hook waits for room at a time before it looks whether it was cut off.
const bigtime_t kRetry = 20000;

} // namespace

TarvoControlConsumer::TarvoControlConsumer(const char* name, const BMessenger& target)
    : BMidiLocalConsumer(name), fTarget(target)
{
    ZMidiUtils::SetupDefaultProperties(*this);
}

TarvoControlConsumer::~TarvoControlConsumer() {}

void TarvoControlConsumer::Detach()
{
    fDetached.store(true, std::memory_order_release);
}

void TarvoControlConsumer::NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t)
{
    _Send(0x80 | channel, note, velocity);
}

void TarvoControlConsumer::NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t)
{
    _Send(0x90 | channel, note, velocity);
}

void TarvoControlConsumer::ControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                                         bigtime_t)
{
    _Send(0xB0 | channel, controlNumber, controlValue);
}

void TarvoControlConsumer::_Send(uchar status, uchar data1, uchar data2)
{
    BMessage event(kControlEvent);
    event.AddInt32(kControlStatusField, status);
    event.AddInt32(kControlData1Field, data1);
    event.AddInt32(kControlData2Field, data2);
    while (!fDetached.load(std::memory_order_acquire)) {
        status_t status = fTarget.SendMessage(&event, static_cast<BHandler*>(nullptr), kRetry);
        if (status != B_TIMED_OUT && status != B_WOULD_BLOCK)
            return;
    }
}
