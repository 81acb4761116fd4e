// BMimeType::GetIcon: the icon of the application type, from the desktop's icon theme
// when one is installed, else a generic one of the kit's own.

#include "Mime.h"

#include "IconUtils.h"

#include <GraphicsDefs.h>

#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <vector>

namespace {

// A window with an application's diamond, 32 by 32.
const char* const kGenericAppIcon[32] = {
    "................................", "................................",
    "................................", "................................",
    "................................", "...KKKKKKKKKKKKKKKKKKKKKKKKKK...",
    "...KbbbbbbbbbbbbbbbbbbbbbbbbKs..", "...KbbbbbbbbbbbbbbbbbbbbWWbbKs..",
    "...KbbbbbbbbbbbbbbbbbbbbWWbbKs..", "...KbbbbbbbbbbbbbbbbbbbbbbbbKs..",
    "...KKKKKKKKKKKKKKKKKKKKKKKKKKs..", "...KwwwwwwwwwwwwwwwwwwwwwwwwKs..",
    "...KwwwwwwwwwwwKwwwwwwwwwwwwKs..", "...KwwwwwwwwwwKyKwwwwwwwwwwwKs..",
    "...KwwwwwwwwwKyyyKwwwwwwwwwwKs..", "...KwwwwwwwwKyyyyyKwwwwwwwwwKs..",
    "...KwwwwwwwKyyyKyyyKwwwwwwwwKs..", "...KwwwwwwKyyyKwKyyyKwwwwwwwKs..",
    "...KwwwwwKyyyKwwwKyyyKwwwwwwKs..", "...KwwwwwwKyyyKwKyyyKwwwwwwwKs..",
    "...KwwwwwwwKyyyKyyyKwwwwwwwwKs..", "...KwwwwwwwwKyyyyyKwwwwwwwwwKs..",
    "...KwwwwwwwwwKyyyKwwwwwwwwwwKs..", "...KwwwwwwwwwwKyKwwwwwwwwwwwKs..",
    "...KwwwwwwwwwwwKwwwwwwwwwwwwKs..", "...KwwwwwwwwwwwwwwwwwwwwwwwwKs..",
    "...KKKKKKKKKKKKKKKKKKKKKKKKKKs..", "....ssssssssssssssssssssssssss..",
    "................................", "................................",
    "................................", "................................",
};

rgb_color generic_colour(char c)
{
    switch (c) {
    case 'K':
        return make_color(0, 0, 0);
    case 'b':
        return make_color(80, 112, 200);
    case 'W':
    case 'w':
        return make_color(c == 'W' ? 255 : 232, c == 'W' ? 255 : 232, c == 'W' ? 255 : 232);
    case 'y':
        return make_color(248, 200, 40);
    case 's':
        return make_color(96, 96, 96);
    default:
        return make_color(0, 0, 0, 0);
    }
}

// RGBA pixels (red, green, blue, alpha) into B_CMAP8, transparent where alpha < 128.
std::vector<uint8> to_cmap8(const uint8* rgba, int32 count)
{
    std::vector<uint8> pixels(count);
    for (int32 i = 0; i < count; i++, rgba += 4)
        pixels[i] =
            rgba[3] < 128 ? B_TRANSPARENT_MAGIC_CMAP8 : index_for_color(rgba[0], rgba[1], rgba[2]);
    return pixels;
}

// The generic icon at 32, or halved at 16 (a 2 x 2 block is opaque when most of it is).
std::vector<uint8> generic_icon(int32 size)
{
    int32 step = 32 / size;
    std::vector<uint8> rgba;
    for (int32 y = 0; y < size; y++) {
        for (int32 x = 0; x < size; x++) {
            int32 sum[4] = {0, 0, 0, 0}, opaque = 0;
            for (int32 dy = 0; dy < step; dy++) {
                for (int32 dx = 0; dx < step; dx++) {
                    rgb_color c = generic_colour(kGenericAppIcon[y * step + dy][x * step + dx]);
                    if (c.alpha == 0)
                        continue;
                    sum[0] += c.red;
                    sum[1] += c.green;
                    sum[2] += c.blue;
                    opaque++;
                }
            }
            bool visible = opaque * 2 >= step * step && opaque > 0;
            for (int32 i = 0; i < 3; i++)
                rgba.push_back(visible ? (uint8)(sum[i] / opaque) : 0);
            rgba.push_back(visible ? 255 : 0);
        }
    }
    return to_cmap8(rgba.data(), size * size);
}

std::vector<std::string> icon_folders()
{
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::vector<std::string> folders;
    std::stringstream stream(list);
    std::string dir;
    while (std::getline(stream, dir, ':')) {
        if (!dir.empty() && dir[0] == '/')
            folders.push_back(dir + "/icons");
    }
    return folders;
}

// The theme's icon of exactly size x size pixels, or an empty vector.
std::vector<uint8> theme_icon(int32 size)
{
    if ((BPrivate::init_sdl_image() & IMG_INIT_PNG) == 0)
        return {};
    std::string dims = std::to_string(size) + "x" + std::to_string(size);
    for (const std::string& folder : icon_folders()) {
        for (const char* theme : {"hicolor", "Adwaita"}) {
            std::string path =
                folder + "/" + theme + "/" + dims + "/mimetypes/application-x-executable.png";
            SDL_Surface* loaded = IMG_Load(path.c_str());
            if (loaded == nullptr)
                continue;
            SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
            if (rgba == nullptr)
                continue;
            std::vector<uint8> pixels;
            if (rgba->w == size && rgba->h == size) {
                std::vector<uint8> packed;
                for (int32 y = 0; y < size; y++) {
                    const uint8* row = static_cast<const uint8*>(rgba->pixels) + y * rgba->pitch;
                    packed.insert(packed.end(), row, row + size * 4);
                }
                pixels = to_cmap8(packed.data(), size * size);
            }
            SDL_FreeSurface(rgba);
            if (!pixels.empty())
                return pixels;
        }
    }
    return {};
}

const std::vector<uint8>& app_icon(int32 size)
{
    static std::mutex sLock;
    static std::vector<uint8> sIcons[2];
    std::lock_guard<std::mutex> lock(sLock);
    std::vector<uint8>& icon = sIcons[size == B_LARGE_ICON ? 0 : 1];
    if (icon.empty()) {
        icon = theme_icon(size);
        if (icon.empty())
            icon = generic_icon(size);
    }
    return icon;
}

} // namespace

status_t BMimeType::GetIcon(BBitmap* icon, icon_size which) const
{
    if (icon == nullptr || (which != B_LARGE_ICON && which != B_MINI_ICON))
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    if (strcasecmp(fType.c_str(), B_APP_MIME_TYPE) != 0)
        return B_ENTRY_NOT_FOUND;
    return BPrivate::copy_cmap8_icon(app_icon(which).data(), which, icon);
}
