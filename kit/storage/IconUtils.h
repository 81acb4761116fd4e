#pragma once

#include <SupportDefs.h>

class BBitmap;

// Icon helpers of the storage kit; the only part of it that touches bitmaps.
namespace BPrivate {

// Copies size x size B_CMAP8 pixels into icon, which must be exactly that size; a bitmap
// of another colour space gets them converted.
status_t copy_cmap8_icon(const uint8* pixels, int32 size, BBitmap* icon);

// The one initialisation of SDL2_image for the process, shared with the translation kit
// (IMG_Init is not safe to call from several threads at once). The formats it could set
// up, as IMG_Init reports them.
int init_sdl_image();

} // namespace BPrivate
