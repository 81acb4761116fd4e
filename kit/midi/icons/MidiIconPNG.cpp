#include "MidiIconPNG.h"

#include <SDL.h>
#include <SDL_image.h>

#include <unordered_map>
#include <vector>

#include <GraphicsDefs.h>
#include <MidiIconCodec.h>

namespace BPrivate {

namespace {

// The system colour map's own entries are found exactly; other colours by the nearest one.
uint8 index_of(uint8 red, uint8 green, uint8 blue)
{
    static const std::unordered_map<uint32, uint8>* sExact = [] {
        auto* exact = new std::unordered_map<uint32, uint8>;
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++) {
            if (i == B_TRANSPARENT_MAGIC_CMAP8)
                continue;
            rgb_color c = map->color_list[i];
            exact->emplace(uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue, uint8(i));
        }
        return exact;
    }();
    auto it = sExact->find(uint32(red) << 16 | uint32(green) << 8 | blue);
    return it != sExact->end() ? it->second : index_for_color(red, green, blue);
}

bool encode_png(const uint8* pixels, int32 size, int32 pngSize, std::string* png)
{
    if (pixels == nullptr || size <= 0 || pngSize <= 0)
        return false;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, pngSize, pngSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        return false;
    const color_map* map = system_colors();
    for (int32 y = 0; y < pngSize; y++) {
        uint8* row = static_cast<uint8*>(surface->pixels) + y * surface->pitch;
        for (int32 x = 0; x < pngSize; x++) {
            uint8 index = pixels[(y * size / pngSize) * size + x * size / pngSize];
            rgb_color color = map->color_list[index];
            row[x * 4 + 0] = color.red;
            row[x * 4 + 1] = color.green;
            row[x * 4 + 2] = color.blue;
            row[x * 4 + 3] = index == B_TRANSPARENT_MAGIC_CMAP8 ? 0 : 255;
        }
    }
    // Room for the image stored without compression, and the file's own chunks.
    std::vector<uint8> buffer(pngSize * (pngSize * 4 + 1) * 2 + 4096);
    SDL_RWops* stream = SDL_RWFromMem(buffer.data(), buffer.size());
    bool saved = stream != nullptr && IMG_SavePNG_RW(surface, stream, 0) == 0;
    if (saved)
        png->assign(reinterpret_cast<const char*>(buffer.data()), SDL_RWtell(stream));
    if (stream != nullptr)
        SDL_RWclose(stream);
    SDL_FreeSurface(surface);
    return saved;
}

bool decode_png(const void* data, size_t length, int32 size, uint8* pixels)
{
    if (data == nullptr || length == 0 || size <= 0)
        return false;
    // Another program's image: whatever it holds, SDL2_image reads it or refuses it.
    SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(data, length), 1);
    if (loaded == nullptr)
        return false;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr || rgba->w <= 0 || rgba->h <= 0) {
        SDL_FreeSurface(rgba);
        return false;
    }
    for (int32 y = 0; y < size; y++) {
        const uint8* row =
            static_cast<const uint8*>(rgba->pixels) + (y * rgba->h / size) * rgba->pitch;
        for (int32 x = 0; x < size; x++) {
            const uint8* pixel = row + (x * rgba->w / size) * 4;
            pixels[y * size + x] =
                pixel[3] < 128 ? B_TRANSPARENT_MAGIC_CMAP8 : index_of(pixel[0], pixel[1], pixel[2]);
        }
    }
    SDL_FreeSurface(rgba);
    return true;
}

} // namespace

void install_midi_png_icon_codec()
{
    set_midi_icon_codec({encode_png, decode_png});
}

namespace {
// A program that links this library whole gets the conversions from its start, without
// calling anything itself.
[[maybe_unused]] const bool sInstalled = (install_midi_png_icon_codec(), true);
} // namespace

} // namespace BPrivate
