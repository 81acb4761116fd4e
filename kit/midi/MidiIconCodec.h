#pragma once

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// How endpoint icons travel where a service publishes them as images (JACK port metadata
// carries PNG). The MIDI kit cannot draw, so a kit that can (the interface or translation
// kit) installs the conversions; without them icons stay in the process.
struct MidiIconCodec
{
    // A size x size B_CMAP8 icon (indices into the system colour map, rows top to bottom)
    // to the bytes of a PNG file of pngSize x pngSize pixels (JACK wants its large icons
    // larger than 32, so the 32 x 32 icon is published at 64 x 64).
    bool (*encode)(const uint8* pixels, int32 size, int32 pngSize, std::string* png);
    // The bytes of an image file, of any size, to a size x size B_CMAP8 icon.
    bool (*decode)(const void* data, size_t length, int32 size, uint8* pixels);
};

void set_midi_icon_codec(const MidiIconCodec& codec);
MidiIconCodec midi_icon_codec();

// Base64 (RFC 4648, with padding), as JACK's icon metadata holds the PNG bytes.
std::string encode_base64(const std::string& bytes);
bool decode_base64(const char* text, std::string* bytes);

} // namespace BPrivate
