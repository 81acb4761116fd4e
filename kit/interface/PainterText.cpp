// Painter: anti-aliased text.
#include <Bitmap.h>
#include <Painter.h>

#include "Blend.h"
#include "FontEngine.h"
#include "PixelFormat.h"

namespace BPrivate {

// Renders the string at the target's pixel size, blends the resulting coverage row by row and
// returns the advance in unscaled units. An invalid target or a failed render draws nothing and
// returns 0.
float Painter::DrawString(const char* string, BPoint where, int32 length)
{
    TextImage image;
    BFont font = fState.font;
    if (fScale > 1)
        font.SetSize(font.Size() * fScale);
    if (fTarget == NULL || !fTarget->IsValid() ||
        !FontEngine::Default().Render(font, string, length, &image))
        return 0;
    // Rounding comes before scaling, so text starts on a whole unscaled pixel.
    int32 left = _Round(where.x + fState.origin.x) * fScale;
    // where.y is the baseline; subtracting the ascent gives the image's top row.
    int32 top = _Round(where.y + fState.origin.y) * fScale - image.ascent;
    BlendContext context = _Context();
    rgb_color high = fState.highColor;
    // Nothing is painted in this case, but the advance is still returned.
    bool skip =
        (fState.mode == B_OP_OVER || fState.mode == B_OP_BLEND) && high == B_TRANSPARENT_COLOR;
    for (int32 row = 0; row < image.height && !skip; row++) {
        int32 y = top + row;
        if (y < 0 || y >= fTarget->PixelHeight())
            continue;
        uint8* dest = (uint8*)fTarget->Bits() + (size_t)y * fTarget->BytesPerRow();
        const uint8* coverage = image.coverage.data() + (size_t)row * image.width;
        // Shifting the pointer by left lets _BlendCoverage index coverage by target x: x == left
        // reads column 0.
        for (const Interval& i : _Clip(y, left, left + image.width - 1))
            _BlendCoverage(context, dest, i.from, i.to, coverage - left);
    }
    return image.advance / fScale;
}

// The high colour onto pixels x0..x1 of a row, each weighted by its coverage.
void Painter::_BlendCoverage(const BlendContext& context, uint8* row, int32 x0, int32 x1,
                             const uint8* coverage)
{
    color_space space = fTarget->ColorSpace();
    rgb_color high = context.high;
    for (int32 x = x0; x <= x1; x++) {
        uint32 c = coverage[x];
        if (c == 0)
            continue;
        rgb_color d = read_pixel(row, x, space);
        // Here coverage scales the source alpha: alpha 128 with coverage 128 gives 128 * 128 / 255
        // = 64.
        if (context.mode == B_OP_ALPHA) {
            write_pixel(row, x, space, blend_pixel(context, high, high.alpha * c / 255, d));
            continue;
        }
        // Other modes blend at full strength first, then coverage weighs the result against the
        // old pixel.
        rgb_color result = blend_pixel(context, high, high.alpha, d);
        write_pixel(row, x, space, cover_pixel(result, d, c));
    }
}

} // namespace BPrivate
