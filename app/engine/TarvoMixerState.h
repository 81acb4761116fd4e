#pragma once

#include <atomic>

#include <SupportDefs.h>

// What the mixer holds for its sixteen channels: every controller's value, which of them a
// channel holds (received, sent from a fader or set by a reset), the mute flags, the
// controller the faders show and the master volume. The consumer's hooks write it on a
// real-time thread while the window reads and writes it on its own, without a lock: every
// field is one atomic of a byte or two, accessed relaxed, so a reader sees each value whole
// but no two of them as one snapshot.
class TarvoMixerState
{
public:
    static constexpr uint8 kDefaultController = 7; // Volume
    // The master volume before any was received or sent.
    static constexpr int8 kNoMaster = -1;

    TarvoMixerState();

    // Every value back to 0 but the defaults a General MIDI reset gives (Volume, Pan,
    // Expression, Effects Depth); which values are held does not change.
    void ResetValues();
    // After a recognised reset: the defaults it set are values the channels hold.
    void HoldDefaults();
    // Reset All Controllers on the channel, as the MIDI standard's recommended practice
    // answers it: Modulation, Expression, the pedals and the parameter numbers go to their
    // rest values; Volume, Pan, Bank Select, the effect and sound controllers and every
    // controller the practice does not name keep theirs. Which values are held does not
    // change: a mix sends a rest value only where the channel held the controller before.
    void ResetControllers(uint8 channel);
    // Whether ResetControllers() changes the controller.
    static bool IsResetByResetAll(uint8 controller);

    // Controllers and channels are taken modulo 128 and 16.
    uint8 Value(uint8 controller, uint8 channel) const;
    // Stores the value without marking it held.
    void SetValue(uint8 controller, uint8 channel, uint8 value);
    // Stores the value and marks it held: the channel received, sent or was set to it.
    void HoldValue(uint8 controller, uint8 channel, uint8 value);
    // Bit n: channel n holds a value of the controller.
    uint16 Held(uint8 controller) const;
    void AddHeld(uint8 controller, uint16 channels);

    bool IsMuted(uint8 channel) const;
    void SetMuted(uint8 channel, bool muted);

    uint8 ShownController() const;
    void SetShownController(uint8 controller);

    // 0..127, or kNoMaster.
    int8 Master() const;
    // Values outside 0..127 leave it as it is.
    void SetMaster(int32 master);

private:
    std::atomic<uint8> fValues[128][16];
    std::atomic<uint16> fHeld[128];
    std::atomic<uint8> fMuted[16];
    std::atomic<uint8> fShownController{kDefaultController};
    std::atomic<int8> fMaster{kNoMaster};
};
