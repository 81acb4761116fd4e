#pragma once

#include <Messenger.h>
#include <OS.h>

class TarvoActivity;
class ZSlider;

// Lights each strip for a short while after its channel carried an event (the master for
// System Exclusive and system messages), from what the engine marks in TarvoActivity. It
// looks a few dozen times a second while anything is lit and not at all when all is quiet.
class TarvoStripLights
{
public:
    static constexpr uint32 kTick = 'Mlit';

    TarvoStripLights(TarvoActivity& activity, ZSlider* const faders[16], ZSlider* master);

    void SetTarget(const BMessenger& window) { fWindow = window; }
    // Both messages come here: the engine's wake-up (kMixerActivity) and the window's own
    // ticks.
    void Look();
    // Off: no light is drawn (the marks are still taken).
    void SetShown(bool shown);

private:
    void _Apply();

    TarvoActivity& fActivity;
    ZSlider* fFaders[16];
    ZSlider* fMaster;
    BMessenger fWindow;
    bigtime_t fLastSeen[18] = {};
    uint32 fLit = 0;
    bool fShown = true;
};
