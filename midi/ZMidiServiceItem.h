#pragma once

class BMenu;

// The item a ports menu shows while the MIDI service cannot be reached (its server stopped,
// or not started yet), in place of the ports of other programs that it cannot list then.
class ZMidiServiceItem
{
public:
    // Appends the disabled item "No MIDI service: waiting for ..." when the roster waits for
    // its service; nothing otherwise.
    static void AddIfWaiting(BMenu& menu);
};
