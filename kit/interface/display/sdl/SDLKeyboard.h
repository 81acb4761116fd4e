#pragma once

#include <SupportDefs.h>

struct SDL_KeyboardEvent;

namespace BPrivate {

struct DisplayEvent;

// The keyboard in the kit's terms: PC modifier keys as the kit's (Ctrl is Command, Alt and
// Super are Option), and keys as the kit's key codes.
class SDLKeyboard
{
public:
    // The kit's modifiers (B_SHIFT_KEY ...) of SDL's modifier state.
    static uint32 Modifiers(uint16 state);
    // A key pressed or released as the kit's key event; false for a key the kit has no code
    // for (a modifier key alone).
    static bool Translate(const SDL_KeyboardEvent& key, DisplayEvent* event);
};

} // namespace BPrivate
