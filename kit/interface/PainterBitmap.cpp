// Painter: drawing bitmaps, at their own size or scaled.
#include <Bitmap.h>
#include <Painter.h>

#include "Blend.h"
#include "PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace BPrivate {

namespace {

bool usable(const BBitmap* bitmap)
{
    return bitmap != NULL && bitmap->IsValid() && is_supported_space(bitmap->ColorSpace());
}

// The device pixels of the units first..last of a bitmap of device scale scale.
int32 first_pixel(int32 first, int32 scale)
{
    return first * scale;
}

int32 last_pixel(int32 last, int32 scale)
{
    return (last + 1) * scale - 1;
}

const uint8* row_of(const BBitmap* bitmap, int32 y)
{
    return (const uint8*)bitmap->Bits() + (size_t)y * bitmap->BytesPerRow();
}

// The source pixels that make up each destination pixel along one axis, with weights:
// bilinear when enlarging (so that the edge pixels stay exact), the exact overlap of the
// footprint when shrinking.
struct AxisTaps
{
    std::vector<int32> start; // per destination pixel, the first entry in index/weight
    std::vector<int32> index;
    std::vector<float> weight;
};

void add_tap(AxisTaps& taps, int32 index, float weight)
{
    if (weight <= 0)
        return;
    taps.index.push_back(index);
    taps.weight.push_back(weight);
}

// Taps for the destination pixels first..last of destCount, indexed from first.
AxisTaps make_taps(int32 sourceCount, int32 destCount, int32 first, int32 last)
{
    AxisTaps taps;
    float ratio = (float)sourceCount / destCount;
    for (int32 i = first; i <= last; i++) {
        taps.start.push_back((int32)taps.index.size());
        if (destCount >= sourceCount) {
            float u = (i + 0.5f) * ratio - 0.5f;
            int32 i0 = (int32)std::floor(u);
            float f = u - i0;
            add_tap(taps, std::clamp(i0, 0, sourceCount - 1), 1.0f - f);
            add_tap(taps, std::clamp(i0 + 1, 0, sourceCount - 1), f);
            continue;
        }
        float from = i * ratio;
        float to = std::min((i + 1) * ratio, (float)sourceCount);
        for (int32 k = (int32)from; k < sourceCount && k < to; k++)
            add_tap(taps, k, std::min(to, k + 1.0f) - std::max(from, (float)k));
    }
    taps.start.push_back((int32)taps.index.size());
    return taps;
}

} // namespace

void Painter::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    bitmap = _FormOf(bitmap);
    if (!usable(bitmap))
        return;
    int32 l = _Round(where.x + fState.origin.x);
    int32 t = _Round(where.y + fState.origin.y);
    int32 scale = bitmap->_DeviceScale();
    int32 r = l + bitmap->PixelWidth() / scale - 1;
    int32 b = t + bitmap->PixelHeight() / scale - 1;
    _DrawPixels(bitmap, PixelRect{0, 0, bitmap->PixelWidth() - 1, bitmap->PixelHeight() - 1},
                PixelRect{l * fScale, t * fScale, _LastDevice(r), _LastDevice(b)});
}

void Painter::DrawBitmap(const BBitmap* bitmap, BRect dest)
{
    bitmap = _FormOf(bitmap);
    if (!usable(bitmap))
        return;
    _DrawPixels(bitmap, PixelRect{0, 0, bitmap->PixelWidth() - 1, bitmap->PixelHeight() - 1},
                _DestRect(dest));
}

void Painter::DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest)
{
    bitmap = _FormOf(bitmap);
    if (!usable(bitmap))
        return;
    BRect bounds = bitmap->Bounds();
    int32 scale = bitmap->_DeviceScale();
    PixelRect s = {std::max(0, _Round(source.left - bounds.left)),
                   std::max(0, _Round(source.top - bounds.top)),
                   std::min(bitmap->PixelWidth() / scale - 1, _Round(source.right - bounds.left)),
                   std::min(bitmap->PixelHeight() / scale - 1, _Round(source.bottom - bounds.top))};
    if (s.left > s.right || s.top > s.bottom)
        return;
    PixelRect pixels = {first_pixel(s.left, scale), first_pixel(s.top, scale),
                        last_pixel(s.right, scale), last_pixel(s.bottom, scale)};
    _DrawPixels(bitmap, pixels, _DestRect(dest));
}

// The bitmap's form drawn at this target's scale (the bitmap itself on a scale-1 target).
const BBitmap* Painter::_FormOf(const BBitmap* bitmap) const
{
    return fScale > 1 && usable(bitmap) ? bitmap->_FormFor(fScale) : bitmap;
}

Painter::PixelRect Painter::_DestRect(BRect dest) const
{
    BPoint o = fState.origin;
    return PixelRect{_Round(dest.left + o.x) * fScale, _Round(dest.top + o.y) * fScale,
                     _LastDevice(_Round(dest.right + o.x)), _LastDevice(_Round(dest.bottom + o.y))};
}

void Painter::_DrawPixels(const BBitmap* bitmap, PixelRect s, PixelRect d)
{
    if (fTarget == NULL || !fTarget->IsValid() || d.left > d.right || d.top > d.bottom)
        return;
    int32 sw = s.right - s.left + 1, sh = s.bottom - s.top + 1;
    int32 dw = d.right - d.left + 1, dh = d.bottom - d.top + 1;
    // A bitmap of fewer pixels per unit than the target, drawn at its own size in units, shows
    // each of its pixels as a block: sharp, as it would look at scale 1.
    int32 factor = fScale / bitmap->_DeviceScale();
    if (sw == dw && sh == dh)
        _DrawUnscaled(bitmap, s, d);
    else if (factor > 1 && sw * factor == dw && sh * factor == dh)
        _DrawEnlarged(bitmap, s, d, factor);
    else
        _DrawScaled(bitmap, s, d);
}

// The part of d inside the target; false when none is.
bool Painter::_InTarget(PixelRect d, PixelRect* inside) const
{
    *inside = PixelRect{std::max(d.left, 0), std::max(d.top, 0),
                        std::min(d.right, fTarget->PixelWidth() - 1),
                        std::min(d.bottom, fTarget->PixelHeight() - 1)};
    return inside->left <= inside->right && inside->top <= inside->bottom;
}

// Fills fRowWords with the pixels left..right of a row enlarged factor times from sourceLeft on,
// its first pixel at destLeft.
void Painter::_WidenRow(const uint8* source, size_t bpp, int32 sourceLeft, int32 destLeft,
                        int32 left, int32 right, int32 factor)
{
    if (bpp == 4) {
        // Source pixel by source pixel: no division per device pixel.
        const uint32* from = (const uint32*)source + sourceLeft + (left - destLeft) / factor;
        uint32* to = fRowWords.data();
        int32 repeat = factor - (left - destLeft) % factor;
        for (int32 x = left; x <= right; from++) {
            for (int32 k = 0; k < repeat && x <= right; k++, x++)
                *to++ = *from;
            repeat = factor;
        }
        return;
    }
    for (int32 x = left; x <= right; x++) {
        int32 sx = sourceLeft + (x - destLeft) / factor;
        memcpy((uint8*)fRowWords.data() + (size_t)(x - left) * bpp, source + (size_t)sx * bpp, bpp);
    }
}

// Each source pixel as factor x factor device pixels: each row is widened into fRowWords and then
// blended as an unscaled row.
void Painter::_DrawEnlarged(const BBitmap* bitmap, PixelRect s, PixelRect d, int32 factor)
{
    PixelRect v;
    if (!_InTarget(d, &v) || !_ClipRows(&v.top, &v.bottom))
        return;
    const int32 left = v.left, right = v.right, top = v.top, bottom = v.bottom;
    color_space space = bitmap->ColorSpace();
    size_t bpp = bytes_per_pixel(space);
    fRowWords.resize(((size_t)(right - left + 1) * bpp + 3) / 4);
    int32 widened = -1;
    for (int32 y = top; y <= bottom; y++) {
        int32 sy = s.top + (y - d.top) / factor;
        if (sy != widened) {
            _WidenRow(row_of(bitmap, sy), bpp, s.left, d.left, left, right, factor);
            widened = sy;
        }
        uint8* dest = (uint8*)row_of(fTarget, y);
        for (const Interval& i : _Clip(y, left, right))
            _BlendRow((const uint8*)fRowWords.data(), space, i.from - left, dest, i.from, i.to);
    }
}

void Painter::_DrawUnscaled(const BBitmap* bitmap, PixelRect s, PixelRect d)
{
    int32 top = std::max(d.top, 0);
    int32 bottom = std::min(d.bottom, fTarget->PixelHeight() - 1);
    // A view that shows a band of itself draws only the rows of that band.
    if (!_ClipRows(&top, &bottom))
        return;
    color_space space = bitmap->ColorSpace();
    if (fClipRects.size() == 1) {
        // One clipping rectangle, the usual case: the same columns on every row.
        int32 left = std::max(d.left, fClipRects[0].left);
        int32 right = std::min(d.right, fClipRects[0].right);
        for (int32 y = top; y <= bottom && left <= right; y++)
            _BlendRow(row_of(bitmap, s.top + y - d.top), space, s.left + left - d.left,
                      (uint8*)row_of(fTarget, y), left, right);
        return;
    }
    for (int32 y = top; y <= bottom; y++) {
        const uint8* source = row_of(bitmap, s.top + y - d.top);
        uint8* dest = (uint8*)row_of(fTarget, y);
        for (const Interval& i : _Clip(y, d.left, d.right))
            _BlendRow(source, space, s.left + i.from - d.left, dest, i.from, i.to);
    }
}

// One row of unscaled source pixels from sx on, onto destination pixels x0..x1.
void Painter::_BlendRow(const uint8* source, color_space space, int32 sx, uint8* dest, int32 x0,
                        int32 x1)
{
    color_space destSpace = fTarget->ColorSpace();
    drawing_mode mode = fState.mode;
    int32 count = x1 - x0 + 1;
    if (mode == B_OP_COPY && (space == destSpace || (space == B_RGBA32 && destSpace == B_RGB32))) {
        size_t bpp = bytes_per_pixel(space);
        memmove(dest + x0 * bpp, source + sx * bpp, count * bpp);
        return;
    }
    bool wide = destSpace == B_RGBA32 || destSpace == B_RGB32;
    if (wide && space == B_RGBA32 && mode == B_OP_ALPHA && fState.sourceAlpha == B_PIXEL_ALPHA &&
        fState.alphaFunction == B_ALPHA_OVERLAY) {
        alpha_blend_32((uint32*)dest + x0, (const uint32*)source + sx, count);
        return;
    }
    BlendContext context = _Context();
    for (int32 i = 0; i < count; i++) {
        rgb_color c = read_pixel(source, sx + i, space);
        _ApplySource(context, dest, x0 + i, c, is_transparent_pixel(source, sx + i, space));
    }
}

void Painter::_ApplySource(const BlendContext& context, uint8* row, int32 x, rgb_color s,
                           bool transparent)
{
    if (transparent && skips_transparent(context.mode))
        return;
    uint32 pixelAlpha = transparent ? 0 : s.alpha;
    uint32 a = context.sourceAlpha == B_CONSTANT_ALPHA ? context.high.alpha * pixelAlpha / 255
                                                       : pixelAlpha;
    color_space space = fTarget->ColorSpace();
    write_pixel(row, x, space, blend_pixel(context, s, a, read_pixel(row, x, space)));
}

// The premultiplied average of the source pixels under destination pixel (rx, ry).
static rgb_color sample(const BBitmap* bitmap, int32 left, int32 top, const AxisTaps& columns,
                        const AxisTaps& rows, int32 rx, int32 ry, bool keepTransparent)
{
    color_space space = bitmap->ColorSpace();
    float sum[4] = {0, 0, 0, 0};
    float total = 0;
    for (int32 a = rows.start[ry]; a < rows.start[ry + 1]; a++) {
        const uint8* source = row_of(bitmap, top + rows.index[a]);
        for (int32 b = columns.start[rx]; b < columns.start[rx + 1]; b++) {
            int32 sx = left + columns.index[b];
            float w = rows.weight[a] * columns.weight[b];
            rgb_color c = read_pixel(source, sx, space);
            bool skip = !keepTransparent && is_transparent_pixel(source, sx, space);
            float alpha = skip ? 0.0f : c.alpha;
            sum[0] += w * alpha * c.red;
            sum[1] += w * alpha * c.green;
            sum[2] += w * alpha * c.blue;
            sum[3] += w * alpha;
            total += w;
        }
    }
    if (sum[3] <= 0)
        return rgb_color{0, 0, 0, 0};
    auto channel = [&](float v) { return (uint8)std::min(255.0f, v + 0.5f); };
    return rgb_color{channel(sum[0] / sum[3]), channel(sum[1] / sum[3]), channel(sum[2] / sum[3]),
                     channel(sum[3] / total)};
}

void Painter::_DrawScaled(const BBitmap* bitmap, PixelRect s, PixelRect d)
{
    // Only the part of the destination inside the bitmap gets taps.
    PixelRect v;
    if (!_InTarget(d, &v) || !_ClipRows(&v.top, &v.bottom))
        return;
    const int32 left = v.left, right = v.right, top = v.top, bottom = v.bottom;
    AxisTaps columns =
        make_taps(s.right - s.left + 1, d.right - d.left + 1, left - d.left, right - d.left);
    AxisTaps rows =
        make_taps(s.bottom - s.top + 1, d.bottom - d.top + 1, top - d.top, bottom - d.top);
    bool copy = fState.mode == B_OP_COPY;
    BlendContext context = _Context();
    for (int32 y = top; y <= bottom; y++) {
        uint8* dest = (uint8*)row_of(fTarget, y);
        for (const Interval& i : _Clip(y, left, right)) {
            for (int32 x = i.from; x <= i.to; x++) {
                rgb_color c = sample(bitmap, s.left, s.top, columns, rows, x - left, y - top, copy);
                _ApplySource(context, dest, x, c, c.alpha == 0);
            }
        }
    }
}

} // namespace BPrivate
