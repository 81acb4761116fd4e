#pragma once

#include <DataIO.h>

struct SDL_RWops;

namespace BPrivate {

// An SDL_RWops that reads and writes a BPositionIO (which stays the caller's), so that
// SDL2_image works on the kit's streams. Free it with SDL_RWclose.
SDL_RWops* rwops_for_stream(BPositionIO* stream);

} // namespace BPrivate
