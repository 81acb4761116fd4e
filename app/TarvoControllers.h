#pragma once

#include <String.h>
#include <SupportDefs.h>

// The controllers the faders can show and send: the ten the CC menu offers, and any other
// one chosen by number that a fader may send. Their names are those of the MIDI standard.
class TarvoControllers
{
public:
    static constexpr int32 kMenuCount = 10;
    // The CC menu's controllers, in its order.
    static uint8 MenuController(int32 index);

    // Its name in the MIDI standard, else "CC n".
    static BString Name(uint8 controller);
    // What "Other…" takes: 1..119, but not Bank Select (0, 32), Data Entry (6, 38) or the
    // parameter numbers (98..101), which change settings rather than a mix.
    static bool IsOffered(int32 controller);
};
