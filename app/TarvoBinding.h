#pragma once

#include <string>

#include <SupportDefs.h>

// One control of a surface bound to one of the window's controls: a controller (7-bit, or a
// 14-bit pair of controller n and n + 32 for n below 32) or a note on a channel, and the fader,
// mute box or master fader it moves.
struct TarvoBinding
{
    enum Kind : uint8
    {
        kController,
        kController14,
        kNote
    };
    enum Target : uint8
    {
        kFader,
        kMute,
        kMaster
    };

    Kind kind = kController;
    uint8 channel = 0; // 0..15
    uint8 number = 0;  // the controller (the pair's first, 0..31) or the note
    Target target = kFader;
    uint8 strip = 0; // 0..15; 0 for the master

    // Whether the two are the same control of the surface (whatever they move).
    bool SameControl(const TarvoBinding& other) const
    {
        return kind == other.kind && channel == other.channel && number == other.number;
    }
    bool operator==(const TarvoBinding&) const = default;

    // As the Bindings menu lists it: "CC 7, channel 1 → fader 3".
    std::string Describe() const;
    // What it moves: "fader 3", "mute 3" or "master".
    std::string TargetName() const;
};
