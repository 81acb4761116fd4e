#pragma once

#include <String.h>
#include <SupportDefs.h>

class BMessenger;
class TarvoControlConsumer;
class TarvoProducer;

// A window's pair of endpoints for a control surface: what its input receives goes to the
// window's controls and never passes on; its output carries the feedback that keeps the
// surface's motorised faders and lights where the mixer is.
class TarvoControlDevice
{
public:
    // The input's kControlEvent messages go to `target`.
    TarvoControlDevice(const BMessenger& target, const BString& name);
    ~TarvoControlDevice();

    int32 ConsumerID() const;
    int32 ProducerID() const;

    void SendControlChange(uchar channel, uchar controller, uchar value);
    void SendNoteOn(uchar channel, uchar note, uchar velocity);

private:
    TarvoControlConsumer* fConsumer;
    TarvoProducer* fProducer;
};
