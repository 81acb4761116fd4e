/*
 * Defines the origin constant and clamps or prints points.
 */
#include <Point.h>
#include <Rect.h>

#include <algorithm>
#include <cstdio>

const BPoint B_ORIGIN(0, 0);

void BPoint::ConstrainTo(BRect r)
{
    // With an invalid r the outer max wins, giving left.
    x = std::max(r.left, std::min(x, r.right));
    y = std::max(r.top, std::min(y, r.bottom));
}

void BPoint::PrintToStream() const
{
    printf("BPoint(x:%.2f, y:%.2f)\n", x, y);
}
