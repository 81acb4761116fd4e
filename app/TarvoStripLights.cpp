#include "TarvoStripLights.h"

#include <FrameClock.h>
#include <ZSlider.h>

#include "TarvoActivity.h"

namespace {

constexpr bigtime_t kHold = 150000;
constexpr bigtime_t kLookInterval = 40000;

} // namespace

TarvoStripLights::TarvoStripLights(TarvoActivity& activity, ZSlider* const faders[16],
                                   ZSlider* master)
    : fActivity(activity), fMaster(master)
{
    for (int32 i = 0; i < 16; i++)
        fFaders[i] = faders[i];
}

void TarvoStripLights::Look()
{
    bigtime_t now = system_time();
    uint32 marked = fActivity.Take();
    for (int32 strip = 0; strip < 18; strip++) {
        if ((marked & (1u << strip)) != 0)
            fLastSeen[strip] = now;
    }
    fLit = 0;
    for (int32 strip = 0; strip < 18; strip++) {
        if (fLastSeen[strip] != 0 && now - fLastSeen[strip] < kHold)
            fLit |= 1u << strip;
    }
    _Apply();
    if (fLit != 0 || !fActivity.Rest())
        BPrivate::FrameClock::Default().Schedule(fWindow, kTick, now + kLookInterval);
}

void TarvoStripLights::SetShown(bool shown)
{
    fShown = shown;
    _Apply();
}

void TarvoStripLights::_Apply()
{
    uint32 lit = fShown ? fLit : 0;
    for (int32 channel = 0; channel < 16; channel++)
        fFaders[channel]->SetActivity((lit & (1u << channel)) != 0 ? uint32(ZSlider::kFirstLight)
                                                                   : 0u);
    uint32 master = 0;
    if ((lit & TarvoActivity::kSystemExclusive) != 0)
        master |= ZSlider::kFirstLight;
    if ((lit & TarvoActivity::kSystem) != 0)
        master |= ZSlider::kSecondLight;
    fMaster->SetActivity(master);
}
