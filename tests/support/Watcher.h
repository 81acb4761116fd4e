#pragma once

#include <Looper.h>
#include <Message.h>

#include "Waitable.h"

namespace midi_test {

// Keeps the roster's notifications as text.
class Watcher : public BLooper
{
public:
    Watcher() : BLooper("MIDI test watcher") {}
    void MessageReceived(BMessage* message) override;
    Waitable fNotifications;
};

} // namespace midi_test
