#include "Watcher.h"

#include <MidiRoster.h>

#include "MidiNotifications.h"

namespace midi_test {

void Watcher::MessageReceived(BMessage* message)
{
    if (message->what == B_MIDI_EVENT)
        fNotifications.Add(describe_notification(*message));
    else
        BLooper::MessageReceived(message);
}

} // namespace midi_test
