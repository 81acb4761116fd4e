#pragma once

#include <SupportDefs.h>

class TarvoMixerState;

// The solo of one channel, and the way back from it: soloing the channel soloed last, while
// the mutes are still as that solo left them, brings back the mutes from before the solo.
class TarvoSolo
{
public:
    void Toggle(TarvoMixerState& state, uint8 channel);
    // The mutes were changed some other way: there is no solo left to undo.
    void Forget() { fChannel = -1; }

private:
    static bool IsSoloOf(const TarvoMixerState& state, int32 channel);

    int32 fChannel = -1;
    bool fBefore[16] = {};
};
