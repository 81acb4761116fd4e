#include <GraphicsDefs.h>

#include <cstring>
#include <mutex>

const pattern B_SOLID_HIGH = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
const pattern B_MIXED_COLORS = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

bool pattern::operator==(const pattern& p) const
{
    return memcmp(data, p.data, sizeof(data)) == 0;
}

namespace {

// Colours the interface uses, so that B_CMAP8 images of the system's own look are exact.
constexpr rgb_color kExtraColors[] = {
    {216, 216, 216, 255}, {168, 168, 168, 255}, {0, 0, 229, 255},     {255, 203, 0, 255},
    {51, 102, 152, 255},  {245, 245, 245, 255}, {152, 152, 152, 255}, {96, 96, 96, 255},
    {184, 184, 184, 255}, {232, 232, 232, 255}, {102, 152, 203, 255},
};

// The map: indexes 0..63 a grey ramp from black to white, 64..243 a 6 x 6 x 5 colour cube,
// 244..254 the interface's own colours, 255 the transparent index.
void FillColorList(color_map& map)
{
    for (int i = 0; i < 64; i++) {
        uint8 v = (uint8)(i * 255 / 63);
        map.color_list[i] = make_color(v, v, v);
    }
    int index = 64;
    for (int r = 0; r < 6; r++) {
        for (int g = 0; g < 6; g++) {
            for (int b = 0; b < 5; b++) {
                map.color_list[index++] =
                    make_color((uint8)(r * 51), (uint8)(g * 51), (uint8)(b * 255 / 4));
            }
        }
    }
    for (const rgb_color& c : kExtraColors)
        map.color_list[index++] = c;
    map.color_list[B_TRANSPARENT_MAGIC_CMAP8] = B_TRANSPARENT_COLOR;
}

int Distance(const rgb_color& c, int r, int g, int b)
{
    int dr = c.red - r;
    int dg = c.green - g;
    int db = c.blue - b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The nearest of the map's entries, the lowest index of those equally near. The distance
// weighs each channel on its own, so the nearest of the colour cube is the nearest level of
// each channel, and along the grey ramp it falls beside the grey of the weighted mean: a few
// candidates stand for all 255 entries, which the start-up would otherwise compare 32,768
// times over.
uint8 NearestIndex(const color_map& map, int r, int g, int b)
{
    int best = 0;
    int bestDistance = 1 << 30;
    auto consider = [&](int index) {
        int distance = Distance(map.color_list[index], r, g, b);
        if (distance < bestDistance || (distance == bestDistance && index < best)) {
            bestDistance = distance;
            best = index;
        }
    };
    // The grey ramp: v = i * 255 / 63, nearest to (3r + 4g + 2b) / 9.
    int grey = ((3 * r + 4 * g + 2 * b) * 63) / (9 * 255);
    for (int i = grey - 2; i <= grey + 3; i++) {
        if (i >= 0 && i < 64)
            consider(i);
    }
    // The cube: levels r * 51, g * 51, b * 255 / 4; the lower level where two are as near.
    auto level = [](int value, int levels) {
        int nearest = 0;
        int nearestDistance = 1 << 30;
        for (int i = 0; i < levels; i++) {
            int d = i * 255 / (levels - 1) - value;
            if (d * d < nearestDistance) {
                nearestDistance = d * d;
                nearest = i;
            }
        }
        return nearest;
    };
    consider(64 + (level(r, 6) * 6 + level(g, 6)) * 5 + level(b, 5));
    for (int i = 244; i < 255; i++)
        consider(i);
    return (uint8)best;
}

int Expand5(int v)
{
    return (v << 3) | (v >> 2);
}

void FillIndexMaps(color_map& map)
{
    for (int i = 0; i < 32768; i++)
        map.index_map[i] =
            NearestIndex(map, Expand5(i >> 10), Expand5((i >> 5) & 31), Expand5(i & 31));
    for (int i = 0; i < 256; i++) {
        const rgb_color& c = map.color_list[i];
        map.inversion_map[i] = i == B_TRANSPARENT_MAGIC_CMAP8
                                   ? B_TRANSPARENT_MAGIC_CMAP8
                                   : NearestIndex(map, 255 - c.red, 255 - c.green, 255 - c.blue);
    }
}

} // namespace

const color_map* system_colors()
{
    static color_map sMap;
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        sMap.id = 0;
        FillColorList(sMap);
        FillIndexMaps(sMap);
    });
    return &sMap;
}

uint8 index_for_color(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    return system_colors()->index_map[((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3)];
}

uint8 index_for_color(rgb_color color)
{
    return index_for_color(color.red, color.green, color.blue, color.alpha);
}

size_t bytes_per_pixel(color_space space)
{
    switch (space) {
    case B_RGB32:
    case B_RGBA32:
    case B_RGB32_BIG:
    case B_RGBA32_BIG:
        return 4;
    case B_RGB24:
        return 3;
    case B_RGB16:
    case B_RGB15:
    case B_RGBA15:
        return 2;
    case B_CMAP8:
    case B_GRAY8:
        return 1;
    default:
        return 0;
    }
}
