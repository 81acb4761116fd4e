#include "SDLKeyboard.h"

#include <SDL.h>

#include <Display.h>
#include <InputDefs.h>

namespace BPrivate {

namespace {

// The kit's code of a key that produces no text, or 0.
int32 special_key(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_BACKSPACE:
        return B_BACKSPACE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return B_ENTER;
    case SDLK_TAB:
        return B_TAB;
    case SDLK_ESCAPE:
        return B_ESCAPE;
    case SDLK_LEFT:
        return B_LEFT_ARROW;
    case SDLK_RIGHT:
        return B_RIGHT_ARROW;
    case SDLK_UP:
        return B_UP_ARROW;
    case SDLK_DOWN:
        return B_DOWN_ARROW;
    case SDLK_INSERT:
        return B_INSERT;
    case SDLK_DELETE:
        return B_DELETE;
    case SDLK_HOME:
        return B_HOME;
    case SDLK_END:
        return B_END;
    case SDLK_PAGEUP:
        return B_PAGE_UP;
    case SDLK_PAGEDOWN:
        return B_PAGE_DOWN;
    default:
        return 0;
    }
}

// The kit's code of a key: a special key's, or the printable character it stands for.
int32 key_code(SDL_Keycode sym, uint32 modifiers)
{
    int32 code = special_key(sym);
    if (code == 0 && sym >= 0x20 && sym < 0x7f) {
        code = sym;
        if ((modifiers & B_SHIFT_KEY) != 0 && code >= 'a' && code <= 'z')
            code -= 'a' - 'A';
    }
    return code;
}

} // namespace

uint32 SDLKeyboard::Modifiers(uint16 state)
{
    uint32 result = 0;
    if (state & KMOD_LSHIFT)
        result |= B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
    if (state & KMOD_RSHIFT)
        result |= B_SHIFT_KEY | B_RIGHT_SHIFT_KEY;
    if (state & KMOD_LCTRL)
        result |= B_COMMAND_KEY | B_LEFT_COMMAND_KEY;
    if (state & KMOD_RCTRL)
        result |= B_COMMAND_KEY | B_RIGHT_COMMAND_KEY;
    if (state & (KMOD_LALT | KMOD_LGUI))
        result |= B_OPTION_KEY | B_LEFT_OPTION_KEY;
    if (state & (KMOD_RALT | KMOD_RGUI))
        result |= B_OPTION_KEY | B_RIGHT_OPTION_KEY;
    if (state & KMOD_CAPS)
        result |= B_CAPS_LOCK;
    if (state & KMOD_NUM)
        result |= B_NUM_LOCK;
    return result;
}

bool SDLKeyboard::Translate(const SDL_KeyboardEvent& key, DisplayEvent* event)
{
    uint32 modifiers = Modifiers(key.keysym.mod);
    int32 code = key_code(key.keysym.sym, modifiers);
    if (code == 0)
        return false;
    event->type = key.type == SDL_KEYDOWN ? DisplayEvent::kKeyDown : DisplayEvent::kKeyUp;
    event->key = code;
    event->rawKey = key.keysym.scancode;
    event->bytes = std::string(1, char(code));
    event->modifiers = modifiers;
    return true;
}

} // namespace BPrivate
