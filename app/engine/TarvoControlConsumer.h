#pragma once

#include <atomic>

#include <Messenger.h>
#include <MidiLocalConsumer.h>

// The input of a control surface: its Control Changes, Note Ons and Note Offs go to the
// window's controls as kControlEvent messages (TarvoMixerMessages.h), and nothing passes on
// to the mixer's output or into the mixer's state. Its hooks run on the consumer's own
// thread, not on a real-time one: a hand moves a control a few hundred times a second at
// most, and what a control does (learn, move a fader, toggle a box) happens on the window's
// thread anyway; so each hook may wait for room in the window's queue, and no movement of a
// control is lost to a busy window.
class TarvoControlConsumer : public BMidiLocalConsumer
{
public:
    TarvoControlConsumer(const char* name, const BMessenger& target);

protected:
    virtual ~TarvoControlConsumer();

public:
    // After it returns no hook sends to the target again; a hook waiting for room gives up.
    void Detach();

    virtual void NoteOff(uchar channel, uchar note, uchar velocity, bigtime_t time);
    virtual void NoteOn(uchar channel, uchar note, uchar velocity, bigtime_t time);
    virtual void ControlChange(uchar channel, uchar controlNumber, uchar controlValue,
                               bigtime_t time);

private:
    void _Send(uchar status, uchar data1, uchar data2);

    BMessenger fTarget;
    std::atomic<bool> fDetached{false};
};
