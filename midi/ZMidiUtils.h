#pragma once

#include <SupportDefs.h>

class BMidiConsumer;
class BMidiEndpoint;

// Static helpers for MIDI endpoints.
class ZMidiUtils
{
public:
    // Merges the application's 32 x 32 and 16 x 16 icons into the endpoint's properties
    // as "be:large_icon" (B_LARGE_ICON_TYPE) and "be:mini_icon" (B_MINI_ICON_TYPE), the
    // raw B_CMAP8 pixels; every other property is kept.
    static void SetupDefaultProperties(BMidiEndpoint& endpoint);

    // Switches the consumer's device to General MIDI: GM System On, then GM2 System On,
    // each followed by a 100 ms pause. The caller keeps its reference.
    static void Prelude(BMidiConsumer* consumer);
    // The same for the consumer with that roster id; nothing for any other id.
    static void Prelude(int32 id);
    // Silences and resets all sixteen channels: All Notes Off, All Sound Off and Reset All
    // Controllers on each, in channel order.
    static void Postlude(BMidiConsumer* consumer);
    static void Postlude(int32 id);
};
