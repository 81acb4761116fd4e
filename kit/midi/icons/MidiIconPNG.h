#pragma once

namespace BPrivate {

// Installs the PNG conversions of endpoint icons (B_CMAP8 through the system colour map)
// that a MIDI service uses to publish icons to other programs (JACK port metadata) and to
// read theirs. A program that links the interface kit calls it once at start-up.
void install_midi_png_icon_codec();

} // namespace BPrivate
