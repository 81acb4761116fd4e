#pragma once

#include <mutex>
#include <set>

#include <Message.h>
#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>
#include <ZMidiConnectionWatch.h>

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

    // A copy of `message` goes to `target` whenever a consumer of another program is connected
    // to the output (by anyone); an empty messenger stops it.
    void SetOutputConnectedMessage(const BMessenger& target, const BMessage& message);
    // When the input loses its last connection (its source quit or was disconnected, its port
    // or the service went), every note the mixer passed that still sounds gets its Note Off:
    // nobody else will send it. While another source stays connected nothing is cut, as the
    // notes may be its own. The count follows the roster's reports, on the agent's thread.
    int32 CountInputConnections() const;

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
    void EndSoundingNotes(bigtime_t when);
    void ConnectionChanged(int32 producer, int32 consumer, bool connected);
    void InputChanged(int32 producer, bool connected);
    void OutputChanged(int32 consumer, bool connected);

    BString fName;
    BLooper* fTarget;
    TarvoMixerState fState;
    TarvoNoteLedger fLedger;
    TarvoActivity fActivity;
    TarvoProducer* fProducer;
    TarvoConsumer* fConsumer;

    // The roster's reports of the endpoints' connections, and what they are told to.
    ZMidiConnectionWatch fWatch;
    mutable std::mutex fConnectionsLock;
    std::set<int32> fInputPeers;
    std::set<int32> fOutputPeers;
    BMessenger fOutputTarget;
    BMessage fOutputMessage;
};
