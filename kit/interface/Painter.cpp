/*
 * Renders filled and stroked shapes into a bitmap in software, limited by a list of clipping
 * rectangles. The public methods add the state's origin, round to whole units and scale to device
 * pixels. Shapes then become pixel rectangles or one run per row, and these all pass through
 * _FillPixelRect to _PaintSegment, which writes the pixels. Clipping happens on that path, so
 * shape code may hand over coordinates outside the bitmap. Shapes take care to hand over each
 * pixel just once, because modes such as B_OP_INVERT or B_OP_ALPHA give a different result when
 * applied twice.
 */
#include <Bitmap.h>
#include <Painter.h>

#include "Blend.h"
#include "PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace BPrivate {

namespace {

bool is_solid(const pattern& p, uint8 value)
{
    for (uint8 row : p.data) {
        if (row != value)
            return false;
    }
    return true;
}

// The highest bit of a pattern byte is the leftmost pixel, so a row of 0x80 sets x = 0, 8, 16 and
// so on. The masks wrap the coordinates every 8, counted from the bitmap's corner and not from the
// state's origin.
bool pattern_bit(const pattern& p, int32 x, int32 y)
{
    return (p.data[y & 7] >> (7 - (x & 7))) & 1;
}

uint32 pack(rgb_color c)
{
    // Opaque red becomes 0xFFFF0000. The casts come before the shifts because a uint8 would be
    // promoted to signed int, which an alpha of 128 or more shifted by 24 overflows.
    return (uint32)c.blue | (uint32)c.green << 8 | (uint32)c.red << 16 | (uint32)c.alpha << 24;
}

} // namespace

// The target is kept as a plain pointer and not deleted here, so it has to outlive the painter.
// Its scale is read once, and is 1 without a target so that divisions by fScale stay valid.
Painter::Painter(BBitmap* target)
    : fTarget(target), fScale(target != NULL ? target->_DeviceScale() : 1)
{
    ClearClipping();
}

// Coordinates far outside any bitmap are pinned, so that pixel arithmetic cannot overflow.
int32 Painter::_Round(float v)
{
    constexpr float kLimit = 1 << 28;
    // Written as a negated comparison so that NaN, which fails every comparison, ends up at the
    // lower limit instead of reaching the integer cast.
    if (!(v > -kLimit))
        return -(1 << 28);
    if (!(v < kLimit))
        return 1 << 28;
    // Floor of v + 0.5 rounds halves up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. A
    // plain cast would round towards zero and shift shapes at negative coordinates.
    return (int32)std::floor(v + 0.5f);
}

// Rows t..b limited to the bitmap's; false when none is left.
bool Painter::_ClampRows(int32* t, int32* b) const
{
    if (fTarget == NULL || !fTarget->IsValid())
        return false;
    *t = std::max(*t, 0);
    *b = std::min(*b, fTarget->PixelHeight() - 1);
    return *t <= *b;
}

bool Painter::_ClipRows(int32* t, int32* b) const
{
    // With no clipping rectangles these starting values leave an empty range and the result is
    // false. Rows in a gap between two rectangles still count as reached.
    int32 first = INT32_MAX;
    int32 last = INT32_MIN;
    for (const ClipRect& r : fClipRects) {
        first = std::min(first, r.top);
        last = std::max(last, r.bottom);
    }
    *t = std::max(*t, first);
    *b = std::min(*b, last);
    return *t <= *b;
}

void Painter::SetClipping(BRect rect)
{
    SetClipping(&rect, 1);
}

void Painter::SetClipping(const std::vector<BRect>& rects)
{
    SetClipping(rects.data(), (int32)rects.size());
}

// Replaces the whole list. An empty list, or one whose rectangles all miss the bitmap, lets
// nothing be drawn; ClearClipping() is what opens the full bitmap again.
void Painter::SetClipping(const BRect* rects, int32 count)
{
    fClipRects.clear();
    if (fTarget == NULL || !fTarget->IsValid())
        return;
    for (int32 i = 0; i < count; i++) {
        // Units become device pixels before the trim to the bitmap: at scale 2, units 3 to 4
        // become pixels 6 to 9.
        ClipRect r = {std::max(0, _Round(rects[i].left) * fScale),
                      std::max(0, _Round(rects[i].top) * fScale),
                      std::min(fTarget->PixelWidth() - 1, _LastDevice(_Round(rects[i].right))),
                      std::min(fTarget->PixelHeight() - 1, _LastDevice(_Round(rects[i].bottom)))};
        // Dropping empty rectangles keeps the rule that each stored one is non-empty and inside
        // the bitmap. _PaintSegment checks no bounds and depends on it.
        if (r.left <= r.right && r.top <= r.bottom)
            fClipRects.push_back(r);
    }
}

void Painter::ClearClipping()
{
    fClipRects.clear();
    if (fTarget != NULL && fTarget->IsValid())
        fClipRects.push_back(ClipRect{0, 0, fTarget->PixelWidth() - 1, fTarget->PixelHeight() - 1});
}

BlendContext Painter::_Context() const
{
    return BlendContext{fState.mode, fState.sourceAlpha, fState.alphaFunction, fState.highColor,
                        fState.lowColor};
}

// The parts of [x0, x1] on row y that the clipping lets through, each pixel once even
// where clipping rectangles overlap.
const std::vector<Painter::Interval>& Painter::_Clip(int32 y, int32 x0, int32 x1)
{
    // The result lives in a member that is reused to save allocations, so the returned reference
    // holds only until the next call.
    fIntervals.clear();
    if (fClipRects.size() == 1) {
        const ClipRect& r = fClipRects[0];
        if (y >= r.top && y <= r.bottom && std::max(x0, r.left) <= std::min(x1, r.right))
            fIntervals.push_back(Interval{std::max(x0, r.left), std::min(x1, r.right)});
        return fIntervals;
    }
    for (const ClipRect& r : fClipRects) {
        if (y < r.top || y > r.bottom)
            continue;
        int32 a = std::max(x0, r.left);
        int32 b = std::min(x1, r.right);
        if (a <= b)
            fIntervals.push_back(Interval{a, b});
    }
    if (fIntervals.size() < 2)
        return fIntervals;
    // Sorting by left end lets one pass join runs that overlap or touch. For example 2..5, 4..9
    // and 10..12 become the single run 2..12, since 4 <= 5 + 1 and 10 <= 9 + 1.
    std::sort(fIntervals.begin(), fIntervals.end(),
              [](const Interval& p, const Interval& q) { return p.from < q.from; });
    size_t out = 0;
    for (size_t i = 1; i < fIntervals.size(); i++) {
        if (fIntervals[i].from <= fIntervals[out].to + 1)
            fIntervals[out].to = std::max(fIntervals[out].to, fIntervals[i].to);
        else
            fIntervals[++out] = fIntervals[i];
    }
    fIntervals.resize(out + 1);
    return fIntervals;
}

void Painter::_FillSpan(int32 y, int32 x0, int32 x1, const pattern& p)
{
    // Callers may pass an empty run, with x0 beyond x1.
    if (x0 > x1)
        return;
    for (const Interval& i : _Clip(y, x0, x1))
        _PaintSegment(y, i.from, i.to, p);
}

void Painter::_FillPixelRect(int32 l, int32 t, int32 r, int32 b, const pattern& p)
{
    if (fTarget == NULL || !fTarget->IsValid())
        return;
    if (fClipRects.size() == 1) {
        // The common case, one clipping rectangle: clip once, not row by row.
        const ClipRect& c = fClipRects[0];
        l = std::max(l, c.left);
        r = std::min(r, c.right);
        for (int32 y = std::max(t, c.top); y <= std::min(b, c.bottom) && l <= r; y++)
            _PaintSegment(y, l, r, p);
        return;
    }
    // Limiting the rows first keeps a shape that reaches far outside the bitmap from looping over
    // rows that cannot show.
    t = std::max(t, 0);
    b = std::min(b, fTarget->PixelHeight() - 1);
    for (int32 y = t; y <= b; y++)
        _FillSpan(y, l, r, p);
}

// Writes pixels x0 to x1 of row y, ends included. The caller must have clipped them to the bitmap
// already.
void Painter::_PaintSegment(int32 y, int32 x0, int32 x1, const pattern& p)
{
    color_space space = fTarget->ColorSpace();
    uint8* row = (uint8*)fTarget->Bits() + (size_t)y * fTarget->BytesPerRow();
    bool wide = space == B_RGBA32 || space == B_RGB32;
    const rgb_color high = fState.highColor;
    drawing_mode mode = fState.mode;
    // A solid high pattern on 32-bit pixels needs no per-pixel pattern test, so the two modes
    // below can write whole runs.
    if (wide && is_solid(p, 0xFF)) {
        if (mode == B_OP_COPY) {
            uint32 value = pack(high);
            uint32* pixels = (uint32*)row;
            std::fill(pixels + x0, pixels + x1 + 1, value);
            return;
        }
        // The source alpha setting need not be checked: the source is the high colour itself, so
        // pixel and constant alpha are both high.alpha.
        if (mode == B_OP_ALPHA && fState.alphaFunction == B_ALPHA_OVERLAY) {
            alpha_fill_32((uint32*)row + x0, x1 - x0 + 1, high, high.alpha);
            return;
        }
    }
    BlendContext context = _Context();
    for (int32 x = x0; x <= x1; x++) {
        // Dividing by the scale gives every device pixel of a unit the same pattern bit, so the
        // pattern grows with the scale.
        bool isHigh = pattern_bit(p, x / fScale, y / fScale);
        rgb_color s = isHigh ? high : fState.lowColor;
        // In these modes a low pattern bit is transparent and leaves the destination alone; in the
        // others it paints with the low colour.
        if (!isHigh &&
            (mode == B_OP_OVER || mode == B_OP_ERASE || mode == B_OP_INVERT || mode == B_OP_SELECT))
            continue;
        if ((mode == B_OP_OVER || mode == B_OP_BLEND) && s == B_TRANSPARENT_COLOR)
            continue;
        uint32 a = fState.sourceAlpha == B_CONSTANT_ALPHA ? high.alpha : s.alpha;
        rgb_color d = read_pixel(row, x, space);
        write_pixel(row, x, space, blend_pixel(context, s, a, d));
    }
}

// The device pixels of the units l..r, t..b.
void Painter::_FillUnits(int32 l, int32 t, int32 r, int32 b, const pattern& p)
{
    _FillPixelRect(l * fScale, t * fScale, _LastDevice(r), _LastDevice(b), p);
}

void Painter::FillRect(BRect rect, const pattern& p)
{
    BPoint o = fState.origin;
    _FillUnits(_Round(rect.left + o.x), _Round(rect.top + o.y), _Round(rect.right + o.x),
               _Round(rect.bottom + o.y), p);
}

int32 Painter::_PenWidth() const
{
    // A pen size of 0, or one that rounds to 0, still draws one unit.
    return std::max(1, _Round(fState.penSize));
}

void Painter::StrokeRect(BRect rect, const pattern& p)
{
    BPoint o = fState.origin;
    int32 pen = _PenWidth();
    // Pen 3 on edges 10 and 20 gives off = -1, so the outer bounds are 9 and 21. An even pen puts
    // its extra unit to the right and below.
    int32 off = -((pen - 1) / 2);
    int32 l = _Round(rect.left + o.x) + off;
    int32 t = _Round(rect.top + o.y) + off;
    int32 r = _Round(rect.right + o.x) + off + pen - 1;
    int32 b = _Round(rect.bottom + o.y) + off + pen - 1;
    // When opposite bands would meet or overlap, the whole area is filled once instead.
    if (r - l + 1 <= 2 * pen || b - t + 1 <= 2 * pen) {
        _FillUnits(l, t, r, b, p);
        return;
    }
    // The top and bottom bands take the corners, and the side bands fill just the rows between
    // them. With bounds 9 to 21 and pen 3 those are rows 9..11, 19..21 and 12..18.
    _FillUnits(l, t, r, t + pen - 1, p);
    _FillUnits(l, b - pen + 1, r, b, p);
    _FillUnits(l, t + pen, l + pen - 1, b - pen, p);
    _FillUnits(r - pen + 1, t + pen, r, b - pen, p);
}

void Painter::StrokeLine(BPoint from, BPoint to, const pattern& p)
{
    BPoint o = fState.origin;
    int32 x0 = _Round(from.x + o.x);
    int32 y0 = _Round(from.y + o.y);
    int32 x1 = _Round(to.x + o.x);
    int32 y1 = _Round(to.y + o.y);
    int32 pen = _PenWidth();
    int32 off = -((pen - 1) / 2);
    // A line whose ends round to the same point is caught here too. That matters for
    // _StrokeThickLine, which divides by the squared length.
    if (y0 == y1) {
        _FillUnits(std::min(x0, x1), y0 + off, std::max(x0, x1), y0 + off + pen - 1, p);
        return;
    }
    if (x0 == x1) {
        _FillUnits(x0 + off, std::min(y0, y1), x0 + off + pen - 1, std::max(y0, y1), p);
        return;
    }
    if (fScale > 1) {
        // From the centre of the first end's device block to the centre of the last's.
        float c = (fScale - 1) / 2.0f;
        _StrokeThickLine(x0 * fScale + c, y0 * fScale + c, x1 * fScale + c, y1 * fScale + c,
                         pen * fScale, p);
        return;
    }
    if (pen == 1 && _ClipSegment(&x0, &y0, &x1, &y1))
        _StrokeThinLine(x0, y0, x1, y1, p);
    else if (pen == 1)
        return;
    else
        _StrokeThickLine(x0, y0, x1, y1, pen, p);
}

// Cuts a segment with an end outside the bitmap down to the part inside it (Liang and
// Barsky), so that a line to a far-away point costs no more than one across the bitmap.
bool Painter::_ClipSegment(int32* x0, int32* y0, int32* x1, int32* y1) const
{
    if (fTarget == NULL || !fTarget->IsValid())
        return false;
    float w = (float)fTarget->PixelWidth() - 1;
    float h = (float)fTarget->PixelHeight() - 1;
    auto inside = [&](int32 x, int32 y) { return x >= 0 && y >= 0 && x <= w && y <= h; };
    // A segment wholly inside keeps its exact ends, so its pixels do not change. Clipping
    // rectangles play no part here; _FillPixelRect applies them later.
    if (inside(*x0, *y0) && inside(*x1, *y1))
        return true;
    float dx = (float)(*x1 - *x0);
    float dy = (float)(*y1 - *y0);
    float from = 0, to = 1;
    // One entry per edge: left, right, top, bottom. The segment crosses an edge at t = q / p,
    // entering when p is negative and leaving when it is positive. In a 100 by 100 bitmap, (-50,
    // 10) to (50, 60) enters at the left edge with t = -50 / -100 = 0.5, so its start moves to (0,
    // 35).
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {(float)*x0, w - *x0, (float)*y0, h - *y0};
    for (int i = 0; i < 4; i++) {
        // Parallel to this edge: either wholly outside it, or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        float t = q[i] / p[i];
        if (p[i] < 0)
            from = std::max(from, t);
        else
            to = std::min(to, t);
    }
    if (from > to)
        return false;
    // Both new ends are computed from the old start, so it is saved before being overwritten.
    int32 sx = *x0, sy = *y0;
    *x0 = _Round(sx + from * dx);
    *y0 = _Round(sy + from * dy);
    *x1 = _Round(sx + to * dx);
    *y1 = _Round(sy + to * dy);
    return true;
}

// Bresenham's line, one pixel per step of the major axis.
void Painter::_StrokeThinLine(int32 x0, int32 y0, int32 x1, int32 y1, const pattern& p)
{
    int32 dx = std::abs(x1 - x0);
    // dy is kept negative, so error balances the steps taken in x against those in y.
    int32 dy = -std::abs(y1 - y0);
    int32 sx = x0 < x1 ? 1 : -1;
    int32 sy = y0 < y1 ? 1 : -1;
    int32 error = dx + dy;
    while (true) {
        _FillPixelRect(x0, y0, x0, y0, p);
        if (x0 == x1 && y0 == y1)
            break;
        // Both tests use the error from before either step, which allows a diagonal move. From (0,
        // 0) to (4, 2) this paints (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
        int32 e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// The pixels whose centres lie within pen / 2 of the segment: one run per row, since the
// shape is convex.
void Painter::_StrokeThickLine(float x0, float y0, float x1, float y1, int32 pen, const pattern& p)
{
    float half = pen / 2.0f;
    float dx = x1 - x0;
    float dy = y1 - y0;
    float lengthSquared = dx * dx + dy * dy;
    if (fTarget == NULL || !fTarget->IsValid())
        return;
    // Half the pen, rounded up, so that the box searched holds every pixel the pen can reach.
    int32 margin = (pen + 1) / 2;
    int32 left = std::max((int32)std::floor(std::min(x0, x1)) - margin, 0);
    int32 right = std::min((int32)std::ceil(std::max(x0, x1)) + margin, fTarget->PixelWidth() - 1);
    int32 top = (int32)std::floor(std::min(y0, y1)) - margin;
    int32 bottom = (int32)std::ceil(std::max(y0, y1)) + margin;
    if (!_ClampRows(&top, &bottom))
        return;
    for (int32 y = top; y <= bottom; y++) {
        int32 from = INT32_MAX;
        int32 to = INT32_MIN;
        for (int32 x = left; x <= right; x++) {
            float t = ((x - x0) * dx + (y - y0) * dy) / lengthSquared;
            // Limiting t to the segment measures the distance to the nearest end beyond it, which
            // makes the ends round.
            t = std::clamp(t, 0.0f, 1.0f);
            float ex = x0 + t * dx - x;
            float ey = y0 + t * dy - y;
            if (ex * ex + ey * ey <= half * half) {
                from = std::min(from, x);
                to = std::max(to, x);
            }
        }
        if (from <= to)
            _FillPixelRect(from, y, to, y, p);
    }
}

// Solves the ellipse equation for row y and keeps the pixel centres inside. For edges 0 and 9 the
// centre is 4.5 and the radius 5; row 0 gives v = 1 - 0.81 = 0.19, a half width of about 2.18, and
// so pixels 3 to 6.
bool Painter::_EllipseRow(const Ellipse& e, int32 y, int32* x0, int32* x1)
{
    if (e.rx <= 0 || e.ry <= 0)
        return false;
    float dy = (y - e.cy) / e.ry;
    float v = 1.0f - dy * dy;
    if (v < 0)
        return false;
    float half = e.rx * std::sqrt(v);
    *x0 = (int32)std::ceil(e.cx - half);
    *x1 = (int32)std::floor(e.cx + half);
    return *x0 <= *x1;
}

Painter::Ellipse Painter::_EllipseIn(BRect rect, int32* t, int32* b) const
{
    BPoint o = fState.origin;
    int32 l = _Round(rect.left + o.x) * fScale;
    int32 r = _LastDevice(_Round(rect.right + o.x));
    *t = _Round(rect.top + o.y) * fScale;
    *b = _LastDevice(_Round(rect.bottom + o.y));
    // The + 1 takes the radius to the outer border of the edge pixels rather than to their
    // centres.
    return Ellipse{(l + r) / 2.0f, (*t + *b) / 2.0f, (r - l + 1) / 2.0f, (*b - *t + 1) / 2.0f};
}

void Painter::FillEllipse(BRect rect, const pattern& p)
{
    int32 t, b;
    Ellipse e = _EllipseIn(rect, &t, &b);
    // Only the rows to visit are limited; the ellipse was computed from the full rectangle and
    // keeps its shape.
    if (!_ClampRows(&t, &b))
        return;
    for (int32 y = t; y <= b; y++) {
        int32 x0, x1;
        if (_EllipseRow(e, y, &x0, &x1))
            _FillPixelRect(x0, y, x1, y, p);
    }
}

void Painter::StrokeEllipse(BRect rect, const pattern& p)
{
    int32 t, b;
    Ellipse outer = _EllipseIn(rect, &t, &b);
    float pen = (float)(_PenWidth() * fScale);
    // The pen grows inwards from the rectangle. If it uses up a radius, _EllipseRow returns false
    // for the inner ellipse in each row and the whole ellipse is filled.
    Ellipse inner = {outer.cx, outer.cy, outer.rx - pen, outer.ry - pen};
    if (!_ClampRows(&t, &b))
        return;
    for (int32 y = t; y <= b; y++) {
        int32 x0, x1, i0, i1;
        if (!_EllipseRow(outer, y, &x0, &x1))
            continue;
        if (!_EllipseRow(inner, y, &i0, &i1)) {
            _FillPixelRect(x0, y, x1, y, p);
            continue;
        }
        _FillPixelRect(x0, y, i0 - 1, y, p);
        _FillPixelRect(i1 + 1, y, x1, y, p);
    }
}

void Painter::FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p)
{
    const BPoint points[3] = {a, b, c};
    FillPolygon(points, 3, p);
}

// The span of a convex polygon's row y: from the leftmost to the rightmost edge crossing.
static bool polygon_row(const std::vector<BPoint>& v, float y, float* from, float* to)
{
    // Widens the range already in from and to, so the caller starts with +infinity and -infinity
    // and may combine several calls. The order of the vertices, clockwise or not, makes no
    // difference.
    size_t count = v.size();
    for (size_t i = 0; i < count; i++) {
        BPoint e0 = v[i];
        BPoint e1 = v[(i + 1) % count];
        if (y < std::min(e0.y, e1.y) || y > std::max(e0.y, e1.y))
            continue;
        // A horizontal edge has no single crossing and would divide by zero below, so both its
        // ends count.
        if (e0.y == e1.y) {
            *from = std::min({*from, e0.x, e1.x});
            *to = std::max({*to, e0.x, e1.x});
            continue;
        }
        float x = e0.x + (y - e0.y) * (e1.x - e0.x) / (e1.y - e0.y);
        *from = std::min(*from, x);
        *to = std::max(*to, x);
    }
    return *from <= *to;
}

// Convex polygons: each row is one run from the leftmost to the rightmost edge crossing. On a
// scaled target the vertices are the centres of their units' device blocks, and the shape
// grows by half a block less half a pixel, so that what covers a whole unit at scale 1 covers
// its whole block.
void Painter::FillPolygon(const BPoint* points, int32 count, const pattern& p)
{
    if (points == NULL || count < 1)
        return;
    BPoint o = fState.origin;
    float grow = (fScale - 1) / 2.0f;
    std::vector<BPoint> v(count);
    float top = INFINITY, bottom = -INFINITY;
    for (int32 i = 0; i < count; i++) {
        v[i] = BPoint((float)_Round(points[i].x + o.x) * fScale + grow,
                      (float)_Round(points[i].y + o.y) * fScale + grow);
        top = std::min(top, v[i].y);
        bottom = std::max(bottom, v[i].y);
    }
    int32 firstRow = (int32)std::ceil(top - grow);
    int32 lastRow = (int32)std::floor(bottom + grow);
    if (!_ClampRows(&firstRow, &lastRow))
        return;
    for (int32 y = firstRow; y <= lastRow; y++) {
        float from = INFINITY, to = -INFINITY;
        // Samples the row at its centre and at both ends of the grown band, held within the
        // polygon's height. At scale 2 a single point in unit 3 lies at 6.5, and rows 6 and 7 both
        // sample it there.
        for (float dy : {-grow, 0.0f, grow})
            polygon_row(v, std::clamp(y + dy, top, bottom), &from, &to);
        // The small allowance keeps a pixel whose centre lies on the edge when float rounding puts
        // the crossing slightly past it.
        if (from <= to)
            _FillPixelRect((int32)std::ceil(from - grow - 1e-4f), y,
                           (int32)std::floor(to + grow + 1e-4f), y, p);
    }
}

} // namespace BPrivate
