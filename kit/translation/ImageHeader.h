#pragma once

#include <DataIO.h>

#include <string>

namespace BPrivate {

// The pixel size that an image file's header declares, read without decoding, so that
// huge images are refused before anything is allocated for them. format is one of the
// SDL2_image type names ("PNG", "JPG", "GIF", "BMP", "TGA", "TIF", "WEBP", "PNM", "QOI").
// For GIF the larger of the screen and the first frame counts. B_ILLEGAL_DATA when the
// header is not there or does not make sense. The stream's position is not used.
status_t read_image_size(const std::string& format, BPositionIO* source, int64* width,
                         int64* height);

// True when an image of this size is within kMaxTranslatorPixels; any int64 is safe.
bool image_size_allowed(int64 width, int64 height);

// True when a JPEG stream has its end marker near its end, which a cut-off file lacks.
bool jpeg_is_complete(BPositionIO* source);

} // namespace BPrivate
