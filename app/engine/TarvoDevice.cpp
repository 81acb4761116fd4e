#include "TarvoDevice.h"

#include <Looper.h>
#include <MidiConsumer.h>
#include <MidiRoster.h>
#include <OS.h>

#include <algorithm>

#include "TarvoConsumer.h"
#include "TarvoProducer.h"

namespace {

// How long the roster agent waits for room in the queue of the output's watcher.
constexpr bigtime_t kOutputMessagePatience = 1000000;

} // namespace

TarvoDevice::TarvoDevice(BLooper* target, const BString& name)
    : fName(), fTarget(target), fProducer(nullptr), fConsumer(nullptr),
      fWatch([this](int32 producer, int32 consumer, bool connected) {
          ConnectionChanged(producer, consumer, connected);
      })
{
    fProducer = new TarvoProducer((name + " OUT").String());
    fConsumer = new TarvoConsumer(this, (name + " IN").String());
    // Before anyone can connect to the endpoints, so that the counts miss nothing.
    fWatch.Start();
    fProducer->Register();
    fConsumer->Register();
}

TarvoDevice::~TarvoDevice()
{
    fWatch.Stop();
    // The consumer's thread may be inside a hook right now: cut it off first, so that no
    // hook sprays through a released producer or posts to the window being destroyed.
    if (fConsumer != nullptr) {
        fConsumer->DetachDevice();
        fConsumer->Release();
    }
    if (fProducer != nullptr)
        fProducer->Release();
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

void TarvoDevice::SetMasterVolume(int32 value)
{
    uint8 v = DataByte(value);
    uchar body[6] = {0x7F, 0x7F, 0x04, 0x01, v, v};
    fState.SetMaster(v);
    if (fProducer != nullptr)
        fProducer->SpraySystemExclusive(body, sizeof(body), system_time());
}

void TarvoDevice::SetChannelValue(int32 channel, int32 value)
{
    if (channel < 0 || channel > 15)
        return;
    uint8 controller = fState.ShownController();
    uint8 v = DataByte(value);
    fState.HoldValue(controller, static_cast<uint8>(channel), v);
    if (fProducer != nullptr)
        fProducer->SprayControlChange(static_cast<uchar>(channel), controller, v, system_time());
}

uint8 TarvoDevice::DataByte(int32 value)
{
    // Values from other processes may lie anywhere: held to the fader's range, the state,
    // the fader and the bytes sent agree, and no status byte gets into a message.
    return static_cast<uint8>(std::clamp<int32>(value, 0, 127));
}

void TarvoDevice::Panic()
{
    if (fProducer == nullptr)
        return;
    bigtime_t now = system_time();
    EndSoundingNotes(now);
    // Synths that ignore Note Off for a held pedal or a voice in release still stop here.
    const uchar kChannelStops[] = {120, 123, 121}; // All Sound Off, All Notes Off, Reset
    for (uchar channel = 0; channel < 16; channel++) {
        for (uchar controller : kChannelStops)
            fProducer->SprayControlChange(channel, controller, 0, now);
    }
}

void TarvoDevice::EndSoundingNotes(bigtime_t when)
{
    // Each note is taken from the ledger once: a panic at the same moment does not end it
    // twice. Muted channels too: their notes may have started before the mute.
    for (uchar channel = 0; channel < 16; channel++) {
        uint64 held[2];
        fLedger.Take(channel, held);
        for (uchar note = 0; note < 128; note++) {
            if ((held[note >> 6] & (uint64(1) << (note & 63))) != 0)
                fProducer->SprayNoteOff(channel, note, 64, when);
        }
    }
}

void TarvoDevice::SetOutputConnectedMessage(const BMessenger& target, const BMessage& message)
{
    std::lock_guard<std::mutex> guard(fConnectionsLock);
    fOutputTarget = target;
    fOutputMessage = message;
}

void TarvoDevice::ConnectionChanged(int32 producer, int32 consumer, bool connected)
{
    if (consumer == ConsumerID())
        InputChanged(producer, connected);
    if (producer == ProducerID())
        OutputChanged(consumer, connected);
}

int32 TarvoDevice::CountInputConnections() const
{
    std::lock_guard<std::mutex> guard(fConnectionsLock);
    return static_cast<int32>(fInputPeers.size());
}

void TarvoDevice::InputChanged(int32 producer, bool connected)
{
    {
        std::lock_guard<std::mutex> guard(fConnectionsLock);
        bool changed =
            connected ? fInputPeers.insert(producer).second : fInputPeers.erase(producer) > 0;
        if (!changed || connected || !fInputPeers.empty())
            return;
    }
    if (fProducer == nullptr || fConsumer == nullptr)
        return;
    // A hook may be passing a Note On right now, on the service's real-time thread: its note
    // is in the ledger only once the hook has sprayed it. Once the hooks under way have
    // ended, every note that went out is there. What the kit or the service still holds for
    // the input (an in-process source's queue, a JACK cycle run on the graph of before) may
    // pass later, and sound until a panic.
    fConsumer->WaitForRunningHooks();
    EndSoundingNotes(system_time());
}

void TarvoDevice::OutputChanged(int32 consumer, bool connected)
{
    BMessenger target;
    BMessage message;
    {
        std::lock_guard<std::mutex> guard(fConnectionsLock);
        if (!connected) {
            fOutputPeers.erase(consumer);
            return;
        }
        if (!fOutputPeers.insert(consumer).second || !fOutputTarget.IsValid())
            return;
        target = fOutputTarget;
        message = fOutputMessage;
    }
    // An input of this program is no destination: that connection is undone (TarvoProducer).
    BMidiConsumer* endpoint = BMidiRoster::FindConsumer(consumer);
    bool remote = endpoint != nullptr && endpoint->IsRemote();
    if (endpoint != nullptr)
        endpoint->Release();
    // Never for long: the window may be waiting for this thread to stop the watch.
    if (remote)
        target.SendMessage(&message, static_cast<BHandler*>(nullptr), kOutputMessagePatience);
}

void TarvoDevice::SendControlChange(uchar channel, uchar controller, uchar value)
{
    if (fProducer != nullptr)
        fProducer->SprayControlChange(channel & 0x0F, controller & 0x7F, value & 0x7F,
                                      system_time());
}

void TarvoDevice::SetName(const BString& name)
{
    fName = name;
    if (fProducer != nullptr)
        fProducer->SetName(fName.String());
    if (fConsumer != nullptr)
        fConsumer->SetName(fName.String());
}
