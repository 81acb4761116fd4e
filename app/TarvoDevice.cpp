#include "TarvoDevice.h"

#include <Looper.h>
#include <OS.h>

#include <algorithm>

#include "TarvoConsumer.h"
#include "TarvoProducer.h"

namespace {

struct DefaultValue
{
    uint8 controller;
    uint8 value;
};

const DefaultValue kDefaults[] = {
    {7, 100},  // Volume
    {10, 64},  // Pan
    {11, 127}, // Expression
    {91, 40},  // Effects Depth
};

} // namespace

TarvoDevice::TarvoDevice(BLooper* target, const BString& name)
    : fName(), fProducer(nullptr), fConsumer(nullptr), fTarget(nullptr), fController(0)
{
    fProducer = new TarvoProducer(this, (name + " OUT").String());
    fConsumer = new TarvoConsumer(this, (name + " IN").String());
    fTarget = target;
    fController = 7;
    for (std::atomic<uint8>& mute : fMute)
        mute.store(0, std::memory_order_relaxed);
    for (std::atomic<uint16>& held : fHeld)
        held.store(0, std::memory_order_relaxed);
    ResetValues();
    fProducer->Register();
    fConsumer->Register();
}

TarvoDevice::~TarvoDevice()
{
    // The consumer's thread may be inside a hook right now: cut it off first, so that no
    // hook sprays through a released producer or posts to the window being destroyed.
    if (fConsumer != nullptr) {
        fConsumer->DetachDevice();
        fConsumer->Release();
    }
    if (fProducer != nullptr)
        fProducer->Release();
}

void TarvoDevice::ResetValues()
{
    for (auto& controller : fValues) {
        for (std::atomic<uint8>& value : controller)
            value.store(0, std::memory_order_relaxed);
    }
    for (const DefaultValue& entry : kDefaults) {
        for (std::atomic<uint8>& value : fValues[entry.controller])
            value.store(entry.value, std::memory_order_relaxed);
    }
}

void TarvoDevice::HoldDefaults()
{
    for (const DefaultValue& entry : kDefaults)
        fHeld[entry.controller].store(0xFFFF, std::memory_order_relaxed);
}

int32 TarvoDevice::ConsumerID() const
{
    return fConsumer != nullptr ? fConsumer->ID() : -1;
}

int32 TarvoDevice::ProducerID() const
{
    return fProducer != nullptr ? fProducer->ID() : -1;
}

status_t TarvoDevice::Connect(BMidiConsumer* consumer)
{
    return fProducer != nullptr ? fProducer->Connect(consumer) : B_ERROR;
}

void TarvoDevice::SetVolume(int32 value)
{
    uint8 v = DataByte(value);
    uchar body[6] = {0x7F, 0x7F, 0x04, 0x01, v, v};
    if (fProducer != nullptr)
        fProducer->SpraySystemExclusive(body, sizeof(body), system_time());
}

void TarvoDevice::SetVolume(int32 channel, int32 value)
{
    if (channel < 0 || channel > 15)
        return;
    uint8 controller = fController.load(std::memory_order_relaxed);
    uint8 v = DataByte(value);
    fValues[controller & 0x7F][channel].store(v, std::memory_order_relaxed);
    fHeld[controller & 0x7F].fetch_or(uint16(1u << channel), std::memory_order_relaxed);
    if (fProducer != nullptr)
        fProducer->SprayControlChange(static_cast<uchar>(channel), controller, v, system_time());
}

uint8 TarvoDevice::DataByte(int32 value)
{
    // Values from other processes may lie anywhere: held to the fader's range, the table,
    // the fader and the bytes sent agree, and no status byte gets into a message.
    return static_cast<uint8>(std::clamp<int32>(value, 0, 127));
}

void TarvoDevice::Panic()
{
    if (fProducer == nullptr)
        return;
    bigtime_t now = system_time();
    for (uchar channel = 0; channel < 16; channel++) {
        uint64 held[2];
        fLedger.Take(channel, held);
        for (uchar note = 0; note < 128; note++) {
            if ((held[note >> 6] & (uint64(1) << (note & 63))) != 0)
                fProducer->SprayNoteOff(channel, note, 64, now);
        }
    }
    // Synths that ignore Note Off for a held pedal or a voice in release still stop here.
    const uchar kChannelStops[] = {120, 123, 121}; // All Sound Off, All Notes Off, Reset
    for (uchar channel = 0; channel < 16; channel++) {
        for (uchar controller : kChannelStops)
            fProducer->SprayControlChange(channel, controller, 0, now);
    }
}

void TarvoDevice::SendControlChange(uchar channel, uchar controller, uchar value)
{
    if (fProducer != nullptr)
        fProducer->SprayControlChange(channel & 0x0F, controller & 0x7F, value & 0x7F,
                                      system_time());
}

void TarvoDevice::PostToTarget(uint32 what)
{
    if (fTarget != nullptr)
        fTarget->PostMessage(what);
}

void TarvoDevice::SetName(const BString& name)
{
    fName = name;
    if (fProducer != nullptr)
        fProducer->SetName(fName.String());
    if (fConsumer != nullptr)
        fConsumer->SetName(fName.String());
}
