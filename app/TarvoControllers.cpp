#include "TarvoControllers.h"

namespace {

struct Named
{
    uint8 number;
    const char* name;
};

// The ten of the CC menu first; the menu's names stay as they always were.
const Named kNames[] = {
    {1, "Modulation"},
    {2, "Breath controller"},
    {7, "Volume"},
    {10, "Pan"},
    {11, "Expression"},
    {91, "Effects Depth"},
    {92, "Tremolo Depth"},
    {93, "Chorus Depth"},
    {94, "Celeste Depth"},
    {95, "Phaser Depth"},
    {4, "Foot Controller"},
    {5, "Portamento Time"},
    {8, "Balance"},
    {12, "Effect Control 1"},
    {13, "Effect Control 2"},
    {16, "General Purpose 1"},
    {17, "General Purpose 2"},
    {18, "General Purpose 3"},
    {19, "General Purpose 4"},
    {64, "Sustain"},
    {65, "Portamento"},
    {66, "Sostenuto"},
    {67, "Soft Pedal"},
    {68, "Legato Footswitch"},
    {69, "Hold 2"},
    {70, "Sound Variation"},
    {71, "Resonance"},
    {72, "Release Time"},
    {73, "Attack Time"},
    {74, "Cutoff"},
    {75, "Decay Time"},
    {76, "Vibrato Rate"},
    {77, "Vibrato Depth"},
    {78, "Vibrato Delay"},
    {80, "General Purpose 5"},
    {81, "General Purpose 6"},
    {82, "General Purpose 7"},
    {83, "General Purpose 8"},
    {84, "Portamento Control"},
    {96, "Data Increment"},
    {97, "Data Decrement"},
};

} // namespace

uint8 TarvoControllers::MenuController(int32 index)
{
    return index >= 0 && index < kMenuCount ? kNames[index].number : 7;
}

BString TarvoControllers::Name(uint8 controller)
{
    for (const Named& named : kNames) {
        if (named.number == controller)
            return named.name;
    }
    BString name("CC ");
    name << int32(controller);
    return name;
}

bool TarvoControllers::IsOffered(int32 controller)
{
    if (controller < 1 || controller > 119)
        return false;
    switch (controller) {
    case 6:
    case 32:
    case 38:
    case 98:
    case 99:
    case 100:
    case 101:
        return false;
    default:
        return true;
    }
}
