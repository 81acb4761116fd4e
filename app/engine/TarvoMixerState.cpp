#include "TarvoMixerState.h"

namespace {

struct DefaultValue
{
    uint8 controller;
    uint8 value;
};

const DefaultValue kDefaults[] = {
    {7, 100},  // Volume
    {10, 64},  // Pan
    {11, 127}, // Expression
    {91, 40},  // Effects Depth
};

// What a receiver sets on Reset All Controllers (RP-015); pitch bend and the pressures, which
// it resets as well, are not in the table.
const DefaultValue kResetAllControllers[] = {
    {1, 0},     // Modulation
    {11, 127},  // Expression
    {64, 0},    // Sustain
    {65, 0},    // Portamento
    {66, 0},    // Sostenuto
    {67, 0},    // Soft Pedal
    {98, 127},  // Non-Registered Parameter Number LSB: 127, none selected
    {99, 127},  // Non-Registered Parameter Number MSB
    {100, 127}, // Registered Parameter Number LSB
    {101, 127}, // Registered Parameter Number MSB
};

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

} // namespace

TarvoMixerState::TarvoMixerState()
{
    for (std::atomic<uint8>& muted : fMuted)
        muted.store(0, kRelaxed);
    for (std::atomic<uint16>& held : fHeld)
        held.store(0, kRelaxed);
    ResetValues();
}

void TarvoMixerState::ResetValues()
{
    // Each value is written once: a reader on another thread (the window, the feedback to a
    // surface's motorised faders) never sees a default pass through 0.
    uint8 values[128] = {};
    for (const DefaultValue& entry : kDefaults)
        values[entry.controller] = entry.value;
    for (int controller = 0; controller < 128; controller++) {
        for (std::atomic<uint8>& value : fValues[controller])
            value.store(values[controller], kRelaxed);
    }
}

void TarvoMixerState::HoldDefaults()
{
    for (const DefaultValue& entry : kDefaults)
        fHeld[entry.controller].store(0xFFFF, kRelaxed);
}

void TarvoMixerState::ResetControllers(uint8 channel)
{
    for (const DefaultValue& entry : kResetAllControllers)
        SetValue(entry.controller, channel, entry.value);
}

bool TarvoMixerState::IsResetByResetAll(uint8 controller)
{
    for (const DefaultValue& entry : kResetAllControllers) {
        if (entry.controller == controller)
            return true;
    }
    return false;
}

uint8 TarvoMixerState::Value(uint8 controller, uint8 channel) const
{
    return fValues[controller & 0x7F][channel & 0x0F].load(kRelaxed);
}

void TarvoMixerState::SetValue(uint8 controller, uint8 channel, uint8 value)
{
    fValues[controller & 0x7F][channel & 0x0F].store(value, kRelaxed);
}

void TarvoMixerState::HoldValue(uint8 controller, uint8 channel, uint8 value)
{
    SetValue(controller, channel, value);
    AddHeld(controller, uint16(1u << (channel & 0x0F)));
}

uint16 TarvoMixerState::Held(uint8 controller) const
{
    return fHeld[controller & 0x7F].load(kRelaxed);
}

void TarvoMixerState::AddHeld(uint8 controller, uint16 channels)
{
    fHeld[controller & 0x7F].fetch_or(channels, kRelaxed);
}

bool TarvoMixerState::IsMuted(uint8 channel) const
{
    return fMuted[channel & 0x0F].load(kRelaxed) != 0;
}

void TarvoMixerState::SetMuted(uint8 channel, bool muted)
{
    fMuted[channel & 0x0F].store(muted ? 1 : 0, kRelaxed);
}

uint8 TarvoMixerState::ShownController() const
{
    return fShownController.load(kRelaxed);
}

void TarvoMixerState::SetShownController(uint8 controller)
{
    fShownController.store(controller & 0x7F, kRelaxed);
}

int8 TarvoMixerState::Master() const
{
    return fMaster.load(kRelaxed);
}

void TarvoMixerState::SetMaster(int32 master)
{
    if (master >= 0 && master <= 127)
        fMaster.store(static_cast<int8>(master), kRelaxed);
}
