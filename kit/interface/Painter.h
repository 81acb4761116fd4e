#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <Rect.h>

#include <vector>

class BBitmap;

namespace BPrivate {

struct BlendContext;

// The drawing state that a view hands to the painter.
struct DrawState
{
    rgb_color highColor = {0, 0, 0, 255};
    rgb_color lowColor = {255, 255, 255, 255};
    drawing_mode mode = B_OP_COPY;
    source_alpha sourceAlpha = B_PIXEL_ALPHA;
    alpha_function alphaFunction = B_ALPHA_OVERLAY;
    float penSize = 1.0f;
    // Added to every coordinate: maps the caller's coordinates to the bitmap's.
    BPoint origin;
    BFont font;
};

// The software renderer: draws into a B_RGBA32 or B_RGB32 bitmap (B_RGB24, B_CMAP8 and
// B_GRAY8 targets work too, more slowly, B_CMAP8 through the system colour map), clipped to a
// list of rectangles, which may overlap.
//
// A pixel (x, y) is the unit square whose centre is (x, y). Coordinates are rounded to whole
// pixels (halves up); a rectangle covers its edges, so FillRect(BRect(0, 0, 9, 9)) covers 10
// by 10 pixels; ellipses and polygons cover the pixels whose centres they contain.
//
// On a target of device scale S (BBitmap::_CreateScaled) coordinates, clipping and pen
// sizes stay in units and each unit is S x S device pixels: rectangles, axis-parallel lines
// and the bands of strokes cover whole blocks, patterns repeat every 8 units; other lines,
// ellipses and polygons are rasterised in device pixels, text with the font at S times its
// size, and bitmaps at their own size in units, in their scaled form where they have one
// (BBitmap::AddScaledForm): a bitmap of scale 1 each pixel as a block, one of scale S pixel
// for pixel. At scale 1 this is all the same as above.
//
// Each drawn pixel has a source colour s (the high or low colour chosen by the pattern, or
// a bitmap's pixel) and meets the destination d. Per mode, with components r, g, b, alpha:
//   B_OP_COPY      d = s, alpha included. Bitmap pixels are copied as they are.
//   B_OP_OVER      as B_OP_COPY, but transparent sources are skipped: pattern bits of the
//                  low colour, a high colour equal to B_TRANSPARENT_COLOR, bitmap pixels of
//                  alpha 0 (B_RGBA32), of r, g, b = B_TRANSPARENT_32_BIT (B_RGB32) or of
//                  index B_TRANSPARENT_MAGIC_CMAP8 (B_CMAP8).
//   B_OP_ERASE     non-transparent sources write the low colour.
//   B_OP_INVERT    non-transparent sources write 255 - d in r, g, b; alpha kept.
//   B_OP_ADD       d = min(255, s + d) in r, g, b; alpha kept.
//   B_OP_SUBTRACT  d = max(0, d - s) in r, g, b; alpha kept.
//   B_OP_BLEND     d = (s + d) / 2 in r, g, b (rounded down), transparent sources skipped;
//                  alpha kept.
//   B_OP_MIN/MAX   d = min(s, d) / max(s, d) in each of r, g, b; alpha kept.
//   B_OP_SELECT    where d equals the high colour it becomes the low colour and the other
//                  way round (r, g, b compared); other pixels are kept.
//   B_OP_ALPHA     with a the alpha (below): d = (s * a + d * (255 - a)) / 255 in r, g, b,
//                  rounded down. B_PIXEL_ALPHA: a = the source pixel's alpha (the high
//                  colour's for fills and lines). B_CONSTANT_ALPHA: a = the high colour's
//                  alpha (for bitmaps multiplied by the pixel's own alpha, so that
//                  transparent pixels stay transparent). B_ALPHA_OVERLAY keeps d's alpha;
//                  B_ALPHA_COMPOSITE sets it to A = a + dA * (255 - a) / 255 and the
//                  colour to (s * a * 255 + d * dA * (255 - a)) / (255 * A).
// Anti-aliased text applies the mode's result with the glyph's coverage as extra alpha.
class Painter
{
public:
    explicit Painter(BBitmap* target);

    BBitmap* Target() const { return fTarget; }

    // Clipping in bitmap coordinates (the origin is not applied). Without any, or after
    // ClearClipping, the painter clips to the bitmap's bounds only.
    void SetClipping(BRect rect);
    void SetClipping(const BRect* rects, int32 count);
    void SetClipping(const std::vector<BRect>& rects);
    void ClearClipping();

    DrawState& State() { return fState; }
    const DrawState& State() const { return fState; }
    void SetState(const DrawState& state) { fState = state; }

    void FillRect(BRect rect, const pattern& p = B_SOLID_HIGH);
    // Pen size p draws bands p pixels thick starting at each edge and growing towards the
    // bottom right (minus (p - 1) / 2 pixels for odd sizes), each pixel once.
    void StrokeRect(BRect rect, const pattern& p = B_SOLID_HIGH);
    // Axis-parallel lines are exact rectangles; others cover the pixels whose centre lies
    // within penSize / 2 of the segment (Bresenham's pixels at pen size 1).
    void StrokeLine(BPoint from, BPoint to, const pattern& p = B_SOLID_HIGH);
    void FillEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
    void StrokeEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
    void FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p = B_SOLID_HIGH);
    // Convex polygons only: each row is filled from the leftmost to the rightmost edge.
    void FillPolygon(const BPoint* points, int32 count, const pattern& p = B_SOLID_HIGH);

    // The source rectangle of bitmap, in its own coordinates, drawn into dest; a size
    // change scales smoothly (bilinear up, area-averaging down). Edge pixels stay exact.
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest);
    void DrawBitmap(const BBitmap* bitmap, BRect dest);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);

    // Draws UTF-8 text (length bytes, or all when negative) in the state's font with its
    // baseline's left end at where, in the high colour; returns the advance in pixels.
    float DrawString(const char* string, BPoint where, int32 length = -1);

private:
    struct ClipRect
    {
        int32 left, top, right, bottom;
    };
    struct Interval
    {
        int32 from, to;
    };
    struct PixelRect
    {
        int32 left, top, right, bottom;
    };
    struct Ellipse
    {
        float cx, cy, rx, ry;
    };

    static int32 _Round(float v);
    bool _ClampRows(int32* top, int32* bottom) const;
    // Rows top..bottom limited to those the clipping reaches; false when none is left.
    bool _ClipRows(int32* top, int32* bottom) const;
    bool _ClipSegment(int32* x0, int32* y0, int32* x1, int32* y1) const;
    int32 _PenWidth() const;
    BlendContext _Context() const;
    const std::vector<Interval>& _Clip(int32 y, int32 x0, int32 x1);
    void _FillSpan(int32 y, int32 x0, int32 x1, const pattern& p);
    void _FillPixelRect(int32 l, int32 t, int32 r, int32 b, const pattern& p);
    void _FillUnits(int32 l, int32 t, int32 r, int32 b, const pattern& p);
    // The last device pixel of unit v.
    int32 _LastDevice(int32 v) const { return (v + 1) * fScale - 1; }
    void _PaintSegment(int32 y, int32 x0, int32 x1, const pattern& p);
    void _StrokeThinLine(int32 x0, int32 y0, int32 x1, int32 y1, const pattern& p);
    void _StrokeThickLine(float x0, float y0, float x1, float y1, int32 pen, const pattern& p);
    Ellipse _EllipseIn(BRect rect, int32* top, int32* bottom) const;
    static bool _EllipseRow(const Ellipse& e, int32 y, int32* x0, int32* x1);

    PixelRect _DestRect(BRect dest) const;
    const BBitmap* _FormOf(const BBitmap* bitmap) const;
    bool _InTarget(PixelRect d, PixelRect* inside) const;
    void _DrawPixels(const BBitmap* bitmap, PixelRect source, PixelRect dest);
    void _DrawUnscaled(const BBitmap* bitmap, PixelRect source, PixelRect dest);
    void _DrawScaled(const BBitmap* bitmap, PixelRect source, PixelRect dest);
    void _DrawEnlarged(const BBitmap* bitmap, PixelRect source, PixelRect dest, int32 factor);
    void _WidenRow(const uint8* source, size_t bpp, int32 sourceLeft, int32 destLeft, int32 left,
                   int32 right, int32 factor);
    void _BlendRow(const uint8* source, color_space space, int32 sx, uint8* dest, int32 x0,
                   int32 x1);
    void _ApplySource(const BlendContext& context, uint8* row, int32 x, rgb_color s,
                      bool transparent);
    void _BlendCoverage(const BlendContext& context, uint8* row, int32 x0, int32 x1,
                        const uint8* coverage);

    BBitmap* fTarget;
    int32 fScale; // device pixels per unit, each way
    DrawState fState;
    std::vector<ClipRect> fClipRects; // whole pixels, inside the bitmap
    std::vector<Interval> fIntervals;
    std::vector<uint32> fRowWords; // a widened bitmap row, whole words for any pixel size
};

} // namespace BPrivate
