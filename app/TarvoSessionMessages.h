#pragma once

#include <SupportDefs.h>

// What a window tells the application while it runs in a session.
// The user changed what the session keeps (a fader, a box, the controller, a mix, a slot).
constexpr uint32 kSessionStateChanged = 'Tsch';
// The user closed the window: in a session that hides it (the manager shows it again).
constexpr uint32 kSessionWindowHidden = 'Tswh';
