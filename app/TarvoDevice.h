#pragma once

#include <atomic>

#include <String.h>
#include <SupportDefs.h>

#include "TarvoActivity.h"
#include "TarvoNoteLedger.h"

class BLooper;
class BMidiConsumer;
class TarvoConsumer;
class TarvoProducer;

// The mixer engine: a pass-through pair of endpoints and the table of controller values,
// mute flags and current controller shared with the window.
class TarvoDevice
{
public:
    TarvoDevice(BLooper* target, const BString& name);
    virtual ~TarvoDevice();

    void ResetValues();
    // After a recognised reset: the defaults it set are values the channels hold.
    void HoldDefaults();

    int32 ConsumerID() const;
    int32 ProducerID() const;
    status_t Connect(BMidiConsumer* consumer);

    // Values are held to 0..127; a channel outside 0..15 is ignored.
    void SetVolume(int32 value);
    void SetVolume(int32 channel, int32 value);
    // Stops every sound downstream: a Note Off for each note still sounding, then All Sound
    // Off, All Notes Off and Reset All Controllers on every channel.
    void Panic();
    // Sends a Control Change downstream now, without touching the table.
    void SendControlChange(uchar channel, uchar controller, uchar value);
    // Posts `what` to the window (the producer's news of a new connection).
    void PostToTarget(uint32 what);

    void SetName(const BString& name);
    const BString& Name() const { return fName; }

private:
    static uint8 DataByte(int32 value);

    BString fName;
    TarvoProducer* fProducer;
    TarvoConsumer* fConsumer;

public:
    // Shared with the consumer's thread without a lock: every access is one byte.
    std::atomic<uint8> fMute[16];

private:
    BLooper* fTarget;

public:
    std::atomic<uint8> fController;
    std::atomic<uint8> fValues[128][16];
    // Per controller, the channels whose value was received, sent or set by a reset (bit n:
    // channel n): what a mix keeps of the table.
    std::atomic<uint16> fHeld[128];
    TarvoNoteLedger fLedger;
    TarvoActivity fActivity;

private:
    friend class TarvoConsumer;
};
