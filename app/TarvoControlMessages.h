#pragma once

#include <SupportDefs.h>

// What the window's controls (TarvoControls) take from the Control menu and its shortcuts;
// the control input's events are kControlEvent (TarvoMixerMessages.h).

// The next control moved on the control input is bound to the focused fader or box; sent
// again while it waits, it gives up.
constexpr uint32 kLearnControl = 'Clrn';
constexpr uint32 kClearBindings = 'Cclr';
