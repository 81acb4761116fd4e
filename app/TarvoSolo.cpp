#include "TarvoSolo.h"

#include "TarvoMixerState.h"

void TarvoSolo::Toggle(TarvoMixerState& state, uint8 channel)
{
    channel &= 0x0F;
    bool stillSoloed = fChannel >= 0 && IsSoloOf(state, fChannel);
    if (stillSoloed && fChannel == channel) {
        for (uint8 i = 0; i < 16; i++)
            state.SetMuted(i, fBefore[i]);
        fChannel = -1;
        return;
    }
    // Going from one solo to another keeps the mutes from before the first.
    if (!stillSoloed) {
        for (uint8 i = 0; i < 16; i++)
            fBefore[i] = state.IsMuted(i);
    }
    for (uint8 i = 0; i < 16; i++)
        state.SetMuted(i, i != channel);
    fChannel = channel;
}

bool TarvoSolo::IsSoloOf(const TarvoMixerState& state, int32 channel)
{
    for (int32 i = 0; i < 16; i++) {
        if (state.IsMuted(uint8(i)) != (i != channel))
            return false;
    }
    return true;
}
