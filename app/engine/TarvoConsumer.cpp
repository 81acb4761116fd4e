#include "TarvoConsumer.h"

#include <cstdio>
#include <cstring>

#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <ZMidiUtils.h>

#include "TarvoDevice.h"
#include "TarvoMixerMessages.h"
#include "TarvoProducer.h"
#include "constants.h"

namespace {

constexpr uchar kResetAllControllers = 121;

struct ResetBody
{
    const uchar* bytes;
    const size_t& length;
};

// In the order the mixer compares them; the first match ends the comparison.
const ResetBody kResets[] = {
    {kGMSystemON, kGMSystemONLength},     {kGM2SystemON, kGM2SystemONLength},
    {kGSReset, kGSResetLength},           {k88SingleMode, k88SingleModeLength},
    {k88DoubleMode, k88DoubleModeLength}, {kXGSystemON, kXGSystemONLength},
};

// The consumer whose batch of events this thread delivers (see DirectDeliveryBegins).
thread_local TarvoConsumer* tBatch = nullptr;

} // namespace

// Counts a hook in for as long as it may use the device, so that DetachDevice() can wait
// for the hooks that are already running. It never blocks the hook itself, and looks once:
// the device a hook starts with is the one it keeps to its end. Inside a batch the batch
// holds the count and the look, for all of its hooks.
class TarvoConsumer::DeviceAccess
{
public:
    explicit DeviceAccess(TarvoConsumer& consumer) : fConsumer(consumer)
    {
        if (tBatch == &consumer) {
            fDevice = consumer.fBatchDevice;
            fProducer = consumer.fBatchProducer;
            return;
        }
        fCounted = true;
        fConsumer.Enter(&fDevice, &fProducer);
    }
    ~DeviceAccess()
    {
        if (fCounted)
            fConsumer.Leave();
    }

    // NULL once the consumer is cut off.
    TarvoDevice* Device() const { return fDevice; }
    TarvoProducer* Producer() const { return fProducer; }

private:
    TarvoConsumer& fConsumer;
    TarvoDevice* fDevice = nullptr;
    TarvoProducer* fProducer = nullptr;
    bool fCounted = false;
};

TarvoConsumer::TarvoConsumer(TarvoDevice* device, const char* name)
    : BMidiLocalConsumer(name), fDevice(device), fHooksRunning(0), fDetached(false),
      fNotifier([this](int8 channel, int8 value) { return Post(channel, value); },
                [](uint8 device, uint8 lsb, uint8 msb) {
                    fprintf(stderr, "Master Volume (%02X): %02X %02X\n", device, lsb, msb);
                },
                [this] { WakeForActivity(); })
{
    ZMidiUtils::SetupDefaultProperties(*this);
    SetRealTimeSafe(true);
}

TarvoConsumer::~TarvoConsumer() {}

void TarvoConsumer::DetachDevice()
{
    fDetached.store(true, std::memory_order_seq_cst);
    WaitForRunningHooks();
    // What the hooks handed over goes out before the window can go.
    fNotifier.Stop();
}

void TarvoConsumer::Enter(TarvoDevice** device, TarvoProducer** producer)
{
    fHooksRunning.fetch_add(1, std::memory_order_acquire);
    *device = nullptr;
    *producer = nullptr;
    if (!fDetached.load(std::memory_order_acquire)) {
        *device = fDevice;
        *producer = fDevice->Producer();
    }
}

void TarvoConsumer::Leave()
{
    fHooksRunning.fetch_sub(1, std::memory_order_release);
}

void TarvoConsumer::DirectDeliveryBegins()
{
    Enter(&fBatchDevice, &fBatchProducer);
    fBatchStrips = 0;
    tBatch = this;
}

void TarvoConsumer::DirectDeliveryEnds()
{
    tBatch = nullptr;
    if (fBatchStrips != 0 && fBatchDevice != nullptr && fBatchDevice->Activity().Mark(fBatchStrips))
        fNotifier.Activity();
    fBatchStrips = 0;
    Leave();
}

void TarvoConsumer::WaitForRunningHooks()
{
    while (fHooksRunning.load(std::memory_order_seq_cst) > 0)
        snooze(100);
}

template <typename Spray> void TarvoConsumer::Pass(uint32 strips, Spray spray)
{
    DeviceAccess access(*this);
    if (TarvoProducer* producer = access.Producer()) {
        spray(*producer);
        Saw(*access.Device(), strips);
    }
}

void TarvoConsumer::NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time)
{
    DeviceAccess access(*this);
    TarvoProducer* producer = access.Producer();
    if (producer == nullptr)
        return;
    producer->SprayNoteOff(channel, note, velocity, time);
    access.Device()->Ledger().NoteOff(channel, note);
    SawChannel(*access.Device(), channel);
}

void TarvoConsumer::NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time)
{
    DeviceAccess access(*this);
    TarvoProducer* producer = access.Producer();
    if (producer == nullptr)
        return;
    TarvoDevice& device = *access.Device();
    // A Note On with velocity 0 ends a note: it passes even on a muted channel.
    bool dropped = velocity != 0 && device.State().IsMuted(channel);
    if (!dropped) {
        producer->SprayNoteOn(channel, note, velocity, time);
        if (velocity != 0)
            device.Ledger().NoteOn(channel, note);
        else
            device.Ledger().NoteOff(channel, note);
    }
    // A muted channel still shows that it is played.
    SawChannel(device, channel);
}

void TarvoConsumer::KeyPressure(uchar channel, uchar note, uchar pressure, bigtime_t time)
{
    Pass(1u << (channel & 0x0F), [&](TarvoProducer& producer) {
        producer.SprayKeyPressure(channel, note, pressure, time);
    });
}

void TarvoConsumer::ControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                                  bigtime_t time)
{
    DeviceAccess access(*this);
    TarvoDevice* device = access.Device();
    if (device == nullptr)
        return;
    if (TarvoProducer* producer = access.Producer())
        producer->SprayControlChange(channel, controlNumber, controlValue, time);
    TarvoMixerState& state = device->State();
    state.HoldValue(controlNumber, channel, controlValue);
    bool shownChanged = controlNumber == state.ShownController();
    if (controlNumber == kResetAllControllers) {
        state.ResetControllers(channel);
        shownChanged = TarvoMixerState::IsResetByResetAll(state.ShownController());
    }
    // All Sound Off, All Notes Off and the mode changes (which imply it) end the channel's notes.
    if (controlNumber == 120 || controlNumber >= 123)
        device->Ledger().ChannelOff(channel);
    SawChannel(*device, channel);
    if (shownChanged)
        fNotifier.Channel(static_cast<int8>(channel));
}

void TarvoConsumer::ProgramChange(uchar channel, uchar programNumber, bigtime_t time)
{
    Pass(1u << (channel & 0x0F), [&](TarvoProducer& producer) {
        producer.SprayProgramChange(channel, programNumber, time);
    });
}

void TarvoConsumer::ChannelPressure(uchar channel, uchar pressure, bigtime_t time)
{
    Pass(1u << (channel & 0x0F),
         [&](TarvoProducer& producer) { producer.SprayChannelPressure(channel, pressure, time); });
}

void TarvoConsumer::PitchBend(uchar channel, uchar lsb, uchar msb, bigtime_t time)
{
    Pass(1u << (channel & 0x0F),
         [&](TarvoProducer& producer) { producer.SprayPitchBend(channel, lsb, msb, time); });
}

void TarvoConsumer::SystemExclusive(void* data, size_t length, bigtime_t time)
{
    DeviceAccess access(*this);
    TarvoDevice* device = access.Device();
    if (device == nullptr)
        return;
    if (TarvoProducer* producer = access.Producer())
        producer->SpraySystemExclusive(data, length, time);
    Saw(*device, TarvoActivity::kSystemExclusive);

    const uchar* bytes = static_cast<const uchar*>(data);
    if (IsReset(bytes, length)) {
        device->State().ResetValues();
        device->State().HoldDefaults();
        for (int8 channel = 0; channel < 16; channel++)
            fNotifier.Channel(channel);
        fNotifier.Master(127);
        return;
    }
    bool masterVolume = length == 6 && bytes[0] == 0x7F && bytes[2] == 0x04 && bytes[3] == 0x01;
    if (masterVolume) {
        fNotifier.Master(static_cast<int8>(bytes[5]));
        // The line is printed by the notifier's thread, after the notification is posted.
        fNotifier.MasterVolume(bytes[1], bytes[4], bytes[5]);
    }
}

void TarvoConsumer::SystemCommon(uchar status, uchar data1, uchar data2, bigtime_t time)
{
    Pass(TarvoActivity::kSystem,
         [&](TarvoProducer& producer) { producer.SpraySystemCommon(status, data1, data2, time); });
}

void TarvoConsumer::SystemRealTime(uchar status, bigtime_t time)
{
    Pass(TarvoActivity::kSystem,
         [&](TarvoProducer& producer) { producer.SpraySystemRealTime(status, time); });
}

void TarvoConsumer::TempoChange(int32 beatsPerMinute, bigtime_t time)
{
    DeviceAccess access(*this);
    if (TarvoProducer* producer = access.Producer())
        producer->SprayTempoChange(beatsPerMinute, time);
}

void TarvoConsumer::AllNotesOff(bool justChannel, bigtime_t time)
{
    DeviceAccess access(*this);
    TarvoProducer* producer = access.Producer();
    if (producer == nullptr)
        return;
    for (uchar channel = 0; channel < 16; channel++)
        producer->SprayControlChange(channel, 123, 0, time);
    access.Device()->Ledger().AllOff();
    if (justChannel)
        return;
    for (uchar channel = 0; channel < 16; channel++) {
        for (uchar note = 0; note < 128; note++)
            producer->SprayNoteOff(channel, note, 64, time);
    }
}

bool TarvoConsumer::IsReset(const uchar* data, size_t length) const
{
    for (const ResetBody& reset : kResets) {
        if (length == reset.length && memcmp(data, reset.bytes, length) == 0)
            return true;
    }
    return false;
}

bool TarvoConsumer::Post(int8 channel, int8 value)
{
    BLooper* target = fDevice->Target();
    if (target == nullptr)
        return true;
    BMessage notification(kMixerChanged);
    notification.AddInt8(kChannelField, channel);
    if (channel == kMasterChannel)
        notification.AddInt8(kValueField, value);
    return target->PostMessage(&notification) == B_OK;
}

void TarvoConsumer::Saw(TarvoDevice& device, uint32 strips)
{
    if (tBatch == this) {
        fBatchStrips |= strips; // marked once, when the batch ends
        return;
    }
    // The wake-up is a message: the notifier's thread posts it.
    if (device.Activity().Mark(strips))
        fNotifier.Activity();
}

void TarvoConsumer::SawChannel(TarvoDevice& device, uchar channel)
{
    Saw(device, 1u << (channel & 0x0F));
}

void TarvoConsumer::WakeForActivity()
{
    BLooper* target = fDevice->Target();
    if (target != nullptr && target->PostMessage(kMixerActivity) != B_OK)
        fDevice->Activity().WakeFailed();
}
