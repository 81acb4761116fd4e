/*
 * Changes rectangles in place and combines them, treating invalid ones as empty.
 */
#include <Rect.h>

#include <algorithm>
#include <cstdio>

BRect& BRect::OffsetBy(float dx, float dy)
{
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
}

BRect& BRect::InsetBy(float dx, float dy)
{
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
}

bool BRect::Intersects(BRect r) const
{
    if (!IsValid() || !r.IsValid())
        return false;
    // Edges are inclusive, so 0..9 meets 9..20 but not 10..20.
    return left <= r.right && r.left <= right && top <= r.bottom && r.top <= bottom;
}

BRect BRect::operator&(BRect r) const
{
    // Separate inputs need no test: 0..9 and 20..29 give left 20, right 9, which is invalid.
    return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                 std::min(bottom, r.bottom));
}

BRect BRect::operator|(BRect r) const
{
    // Otherwise a default rectangle would stretch the union to the origin.
    if (!IsValid())
        return r;
    if (!r.IsValid())
        return *this;
    return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
                 std::max(bottom, r.bottom));
}

void BRect::PrintToStream() const
{
    printf("BRect(l:%.2f, t:%.2f, r:%.2f, b:%.2f)\n", left, top, right, bottom);
}
