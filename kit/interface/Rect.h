#pragma once

#include <Point.h>

#include <cmath>

// An axis-aligned rectangle whose right and bottom edges are the last pixel inside it:
// BRect(0, 0, 9, 9) covers 10 by 10 pixels, and its Width() is 9.
class BRect
{
public:
    float left;
    float top;
    float right;
    float bottom;

    // The default rectangle is invalid (right < left), so it contains nothing.
    constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
    {
    }

    void Set(float l, float t, float r, float b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    // Width and height rounded up to whole numbers: one less than the pixel count.
    int32 IntegerWidth() const { return (int32)std::ceil(right - left); }
    int32 IntegerHeight() const { return (int32)std::ceil(bottom - top); }
    bool IsValid() const { return left <= right && top <= bottom; }

    BPoint LeftTop() const { return BPoint(left, top); }
    BPoint RightBottom() const { return BPoint(right, bottom); }
    BPoint LeftBottom() const { return BPoint(left, bottom); }
    BPoint RightTop() const { return BPoint(right, top); }
    void SetLeftTop(BPoint p)
    {
        left = p.x;
        top = p.y;
    }
    void SetRightBottom(BPoint p)
    {
        right = p.x;
        bottom = p.y;
    }

    BRect& OffsetBy(float dx, float dy);
    BRect& OffsetBy(BPoint delta) { return OffsetBy(delta.x, delta.y); }
    BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
    BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
    BRect OffsetByCopy(float dx, float dy) const { return BRect(*this).OffsetBy(dx, dy); }
    BRect OffsetByCopy(BPoint delta) const { return BRect(*this).OffsetBy(delta); }
    BRect OffsetToCopy(float x, float y) const { return BRect(*this).OffsetTo(x, y); }
    BRect OffsetToCopy(BPoint p) const { return BRect(*this).OffsetTo(p); }

    // Positive insets shrink the rectangle on every side, negative ones grow it.
    BRect& InsetBy(float dx, float dy);
    BRect& InsetBy(BPoint d) { return InsetBy(d.x, d.y); }
    BRect InsetByCopy(float dx, float dy) const { return BRect(*this).InsetBy(dx, dy); }
    BRect InsetByCopy(BPoint d) const { return BRect(*this).InsetBy(d); }

    bool Contains(BPoint p) const
    {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    bool Contains(BRect r) const
    {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    bool Intersects(BRect r) const;

    // Intersection; invalid when the two do not meet.
    BRect operator&(BRect r) const;
    // The smallest rectangle holding both.
    BRect operator|(BRect r) const;

    bool operator==(BRect r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(BRect r) const { return !(*this == r); }

    void PrintToStream() const;
};
