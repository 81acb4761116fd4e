#pragma once

#include <GraphicsDefs.h>

// The per-pixel rules of the drawing modes (documented in Painter.h). Internal to the
// interface kit.

namespace BPrivate {

struct BlendContext
{
    drawing_mode mode;
    source_alpha sourceAlpha;
    alpha_function alphaFunction;
    rgb_color high;
    rgb_color low;
};

// Modes that leave "not there" sources out.
inline bool skips_transparent(drawing_mode mode)
{
    return mode == B_OP_OVER || mode == B_OP_ERASE || mode == B_OP_INVERT || mode == B_OP_SELECT ||
           mode == B_OP_BLEND;
}

inline bool same_rgb(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// x / 255 rounded down, exact for 0 <= x <= 255 * 255.
inline uint32 div255(uint32 x)
{
    return (x + 1 + (x >> 8)) >> 8;
}

inline uint8 alpha_mix(uint8 s, uint8 d, uint32 a)
{
    return (uint8)div255(s * a + d * (255 - a));
}

// B_OP_ALPHA overlay of one colour over n packed 32-bit pixels; their alpha is kept.
inline void alpha_fill_32(uint32* pixels, int32 n, rgb_color c, uint32 a)
{
    const uint32 sb = c.blue * a, sg = c.green * a, sr = c.red * a, keep = 255 - a;
    for (int32 i = 0; i < n; i++) {
        uint32 v = pixels[i];
        uint32 b = div255(sb + (v & 0xFF) * keep);
        uint32 g = div255(sg + ((v >> 8) & 0xFF) * keep);
        uint32 r = div255(sr + ((v >> 16) & 0xFF) * keep);
        pixels[i] = (v & 0xFF000000) | r << 16 | g << 8 | b;
    }
}

// B_OP_ALPHA overlay of n packed 32-bit source pixels, each with its own alpha.
inline void alpha_blend_32(uint32* dest, const uint32* source, int32 n)
{
    for (int32 i = 0; i < n; i++) {
        uint32 s = source[i];
        uint32 d = dest[i];
        uint32 a = s >> 24;
        // Images are mostly opaque or clear (a thumb, the glyphs of a text): what the sums
        // below give for those two, without them.
        if (a == 255) {
            dest[i] = (d & 0xFF000000) | (s & 0x00FFFFFF);
            continue;
        }
        if (a == 0)
            continue;
        uint32 keep = 255 - a;
        uint32 b = div255((s & 0xFF) * a + (d & 0xFF) * keep);
        uint32 g = div255(((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * keep);
        uint32 r = div255(((s >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * keep);
        dest[i] = (d & 0xFF000000) | r << 16 | g << 8 | b;
    }
}

inline rgb_color alpha_blend(rgb_color s, uint32 a, rgb_color d, alpha_function function)
{
    if (function == B_ALPHA_OVERLAY)
        return rgb_color{alpha_mix(s.red, d.red, a), alpha_mix(s.green, d.green, a),
                         alpha_mix(s.blue, d.blue, a), d.alpha};
    uint32 keep = d.alpha * (255 - a);
    uint32 total = a * 255 + keep;
    if (total == 0)
        return rgb_color{0, 0, 0, 0};
    auto mix = [&](uint8 sc, uint8 dc) { return (uint8)((sc * a * 255 + dc * keep) / total); };
    return rgb_color{mix(s.red, d.red), mix(s.green, d.green), mix(s.blue, d.blue),
                     (uint8)(total / 255)};
}

// The result of source s meeting destination d; a is the alpha that B_OP_ALPHA uses.
inline rgb_color blend_pixel(const BlendContext& c, rgb_color s, uint32 a, rgb_color d)
{
    auto each = [&](auto f) {
        return rgb_color{(uint8)f(s.red, d.red), (uint8)f(s.green, d.green),
                         (uint8)f(s.blue, d.blue), d.alpha};
    };
    switch (c.mode) {
    case B_OP_COPY:
    case B_OP_OVER:
        return s;
    case B_OP_ERASE:
        return c.low;
    case B_OP_INVERT:
        return rgb_color{(uint8)(255 - d.red), (uint8)(255 - d.green), (uint8)(255 - d.blue),
                         d.alpha};
    case B_OP_ADD:
        return each([](int x, int y) { return x + y > 255 ? 255 : x + y; });
    case B_OP_SUBTRACT:
        return each([](int x, int y) { return y - x < 0 ? 0 : y - x; });
    case B_OP_BLEND:
        return each([](int x, int y) { return (x + y) / 2; });
    case B_OP_MIN:
        return each([](int x, int y) { return x < y ? x : y; });
    case B_OP_MAX:
        return each([](int x, int y) { return x > y ? x : y; });
    case B_OP_SELECT:
        if (same_rgb(d, c.high))
            return rgb_color{c.low.red, c.low.green, c.low.blue, d.alpha};
        if (same_rgb(d, c.low))
            return rgb_color{c.high.red, c.high.green, c.high.blue, d.alpha};
        return d;
    case B_OP_ALPHA:
        return alpha_blend(s, a, d, c.alphaFunction);
    }
    return d;
}

// Partial coverage (anti-aliased text): the mode's result, mixed in by coverage.
inline rgb_color cover_pixel(rgb_color result, rgb_color d, uint32 coverage)
{
    if (coverage >= 255)
        return result;
    return rgb_color{
        alpha_mix(result.red, d.red, coverage), alpha_mix(result.green, d.green, coverage),
        alpha_mix(result.blue, d.blue, coverage), alpha_mix(result.alpha, d.alpha, coverage)};
}

} // namespace BPrivate
