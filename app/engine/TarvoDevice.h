#pragma once

#include <String.h>
#include <SupportDefs.h>

#include "TarvoActivity.h"
#include "TarvoMixerState.h"
#include "TarvoNoteLedger.h"

class BLooper;
class BMidiConsumer;
class TarvoConsumer;
class TarvoProducer;

// The mixer engine: a pass-through pair of endpoints around the mixer state, the notes that
// sound downstream and the strips' activity, all shared with the window. What its input
// receives goes on to its output as it comes; the window's changes go out from here.
class TarvoDevice
{
public:
    // The input's notifications (TarvoMixerMessages.h) go to `target` (NULL: nowhere).
    TarvoDevice(BLooper* target, const BString& name);
    virtual ~TarvoDevice();

    int32 ConsumerID() const;
    int32 ProducerID() const;
    status_t Connect(BMidiConsumer* consumer);

    // Values are held to 0..127. Sends Master Volume and keeps it as the state's master.
    void SetMasterVolume(int32 value);
    // Sends the shown controller's value on the channel and keeps it in the state as held;
    // a channel outside 0..15 is ignored.
    void SetChannelValue(int32 channel, int32 value);
    // Stops every sound downstream: a Note Off for each note still sounding, then All Sound
    // Off, All Notes Off and Reset All Controllers on every channel.
    void Panic();
    // Sends a Control Change downstream now, without touching the state.
    void SendControlChange(uchar channel, uchar controller, uchar value);

    void SetName(const BString& name);
    const BString& Name() const { return fName; }

    TarvoMixerState& State() { return fState; }
    const TarvoMixerState& State() const { return fState; }
    TarvoNoteLedger& Ledger() { return fLedger; }
    TarvoActivity& Activity() { return fActivity; }
    BLooper* Target() const { return fTarget; }
    TarvoProducer* Producer() const { return fProducer; }

private:
    static uint8 DataByte(int32 value);

    BString fName;
    BLooper* fTarget;
    TarvoMixerState fState;
    TarvoNoteLedger fLedger;
    TarvoActivity fActivity;
    TarvoProducer* fProducer;
    TarvoConsumer* fConsumer;
};
