#include "TarvoControlDevice.h"

#include <OS.h>

#include "TarvoControlConsumer.h"
#include "TarvoProducer.h"

TarvoControlDevice::TarvoControlDevice(const BMessenger& target, const BString& name)
    : fConsumer(new TarvoControlConsumer((name + " Control IN").String(), target)),
      fProducer(new TarvoProducer((name + " Control OUT").String()))
{
    fProducer->Register();
    fConsumer->Register();
}

TarvoControlDevice::~TarvoControlDevice()
{
    // A hook may be waiting for room in the window's queue, which nobody drains any more.
    fConsumer->Detach();
    fConsumer->Release();
    fProducer->Release();
}

int32 TarvoControlDevice::ConsumerID() const
{
    return fConsumer->ID();
}

int32 TarvoControlDevice::ProducerID() const
{
    return fProducer->ID();
}

void TarvoControlDevice::SendControlChange(uchar channel, uchar controller, uchar value)
{
    fProducer->SprayControlChange(channel & 0x0F, controller & 0x7F, value & 0x7F, system_time());
}

void TarvoControlDevice::SendNoteOn(uchar channel, uchar note, uchar velocity)
{
    fProducer->SprayNoteOn(channel & 0x0F, note & 0x7F, velocity & 0x7F, system_time());
}
