#include "IconUtils.h"

#include <Bitmap.h>

#include <SDL_image.h>

#include <cstring>
#include <mutex>

namespace BPrivate {

status_t copy_cmap8_icon(const uint8* pixels, int32 size, BBitmap* icon)
{
    if (pixels == nullptr || icon == nullptr || icon->InitCheck() != B_OK)
        return B_BAD_VALUE;
    if (icon->PixelWidth() != size || icon->PixelHeight() != size)
        return B_BAD_VALUE;
    if (icon->ColorSpace() != B_CMAP8)
        return icon->ImportBits(pixels, size * size, size, 0, B_CMAP8);
    uint8* bits = static_cast<uint8*>(icon->Bits());
    for (int32 y = 0; y < size; y++)
        std::memcpy(bits + (size_t)y * icon->BytesPerRow(), pixels + (size_t)y * size, size);
    return B_OK;
}

int init_sdl_image()
{
    static std::once_flag sOnce;
    static int sFormats = 0;
    std::call_once(sOnce, [] {
        sFormats = IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF | IMG_INIT_WEBP);
    });
    return sFormats;
}

} // namespace BPrivate
