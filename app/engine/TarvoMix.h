#pragma once

#include <String.h>
#include <SupportDefs.h>

class TarvoMixerState;

// A mix: every controller value the engine holds for a channel (received, sent from a fader
// or set by a recognised reset), the mute boxes, the master volume when it is known and the
// controller the faders show. Kept as a small text a person can read and edit:
//
//   velvane-mix 1
//   shown 7
//   master 100
//   muted 3 16
//   cc 7 100 100 - ...      sixteen values, channels 1..16; "-" for none
//
// Lines starting with '#' and empty lines are ignored.
class TarvoMix
{
public:
    // What a recalled mix sends downstream: never Bank Select (meaningless without its
    // Program Change), the data entry and parameter number controllers (a re-sent increment
    // or a value for whatever parameter happens to be selected changes a setting) or the
    // channel mode messages 120..127 (Local Control Off or a mode change silences or
    // reconfigures an instrument).
    static bool IsSent(uint8 controller);

    static TarvoMix Capture(const TarvoMixerState& state);
    // Writes the values the mix holds, its mute flags, its controller and its master volume
    // (when it has one) into the state.
    void Apply(TarvoMixerState& state) const;

    bool Holds(uint8 controller, uint8 channel) const;
    void Set(uint8 controller, uint8 channel, uint8 value);

    BString Flatten() const;
    // On failure `error` says what and on which line, and the mix is left as it was.
    status_t Unflatten(const char* text, BString* error);

    uint8 fController = 7;
    int32 fMaster = -1;
    bool fMuted[16] = {};
    uint8 fValues[128][16] = {};
    uint16 fHeld[128] = {}; // bit n: channel n holds a value
};
