/*
 * Renders a fixed set of characters once into a shared picture and composes short texts by copying
 * parts of it. Default() makes the one object; its constructor measures the characters, draws them
 * and turns the result into an alpha mask, after which the members are only read. Width() and
 * Draw() look characters up through the same _Index(), so a measured text and a drawn one skip the
 * same characters and agree in width.
 */
#include "ZReadoutGlyphs.h"

#include <Bitmap.h>
#include <Font.h>
#include <View.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

const char kCharacters[] = "0123456789LCRM";
constexpr float kFontSize = 9;

} // namespace

const ZReadoutGlyphs* ZReadoutGlyphs::Default()
{
    static std::once_flag sMade;
    static ZReadoutGlyphs* sGlyphs = nullptr;
    // Threads arriving together wait here until the first is done. A failed atlas leaves sGlyphs
    // null for good, as the lambda does not run again.
    std::call_once(sMade, [] {
        sGlyphs = new ZReadoutGlyphs();
        if (sGlyphs->fAtlas == nullptr) {
            delete sGlyphs;
            sGlyphs = nullptr;
        }
    });
    return sGlyphs;
}

// White text on black, then the brightness becomes the alpha of a white picture.
ZReadoutGlyphs::ZReadoutGlyphs()
{
    BFont font(be_bold_font);
    font.SetSize(kFontSize);
    font_height height;
    font.GetHeight(&height);
    fHeight = std::ceil(height.ascent + height.descent);
    float x = 0;
    for (int32 i = 0; i < kCount; i++) {
        fLeft[i] = x;
        fWidth[i] = std::ceil(font.StringWidth(&kCharacters[i], 1));
        // The extra unit is a gap that keeps a glyph's soft edge out of its neighbour's copy:
        // widths 6 and 6 start at 0 and 7.
        x += fWidth[i] + 1;
    }
    if (x <= 0 || fHeight <= 0)
        return;
    // At the screen's resolution: the digits are set at its pixels, not enlarged.
    BBitmap* atlas = new BBitmap(BRect(0, 0, x - 1, fHeight - 1),
                                 B_BITMAP_ACCEPTS_VIEWS | B_BITMAP_SCALES_WITH_SCREEN, B_RGBA32);
    if (atlas->InitCheck() != B_OK || !atlas->Lock()) {
        delete atlas;
        return;
    }
    BView* view = new BView(atlas->Bounds(), "", 0, 0);
    atlas->AddChild(view);
    view->SetHighColor(0, 0, 0, 255);
    view->FillRect(atlas->Bounds());
    view->SetFont(&font);
    view->SetHighColor(255, 255, 255, 255);
    for (int32 i = 0; i < kCount; i++)
        view->DrawString(&kCharacters[i], 1, BPoint(fLeft[i], std::ceil(height.ascent)));
    view->Sync();
    atlas->Unlock();

    uint8* row = static_cast<uint8*>(atlas->Bits());
    for (int32 y = 0; y < atlas->PixelHeight(); y++, row += atlas->BytesPerRow()) {
        for (int32 px = 0; px < atlas->PixelWidth(); px++) {
            uint8* pixel = row + 4 * px;
            // Any colour channel would do, since the text is white on black: a half-covered 128,
            // 128, 128 becomes white with alpha 128.
            uint8 coverage = pixel[2];
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = coverage;
        }
    }
    fAtlas = atlas;
}

ZReadoutGlyphs::~ZReadoutGlyphs()
{
    delete fAtlas;
}

int32 ZReadoutGlyphs::_Index(char c) const
{
    // strchr() also finds the terminator, which would give index 14, one past the arrays.
    const char* found = c != '\0' ? strchr(kCharacters, c) : nullptr;
    return found != nullptr ? int32(found - kCharacters) : -1;
}

float ZReadoutGlyphs::Width(const char* text) const
{
    float width = 0;
    for (const char* c = text; *c != '\0'; c++) {
        int32 index = _Index(*c);
        if (index >= 0)
            width += fWidth[index];
    }
    return width;
}

// Each glyph is a copy of its part of the picture, blended through the picture's alpha.
void ZReadoutGlyphs::Draw(BView* target, const char* text, BPoint where) const
{
    target->PushState();
    target->SetDrawingMode(B_OP_ALPHA);
    target->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
    float x = where.x;
    for (const char* c = text; *c != '\0'; c++) {
        int32 index = _Index(*c);
        if (index < 0)
            continue;
        // BRect edges are inclusive: a glyph 6 wide at 7 covers 7 to 12.
        BRect source(fLeft[index], 0, fLeft[index] + fWidth[index] - 1, fHeight - 1);
        target->DrawBitmapAsync(fAtlas, source, source.OffsetToCopy(x, where.y));
        x += fWidth[index];
    }
    target->PopState();
}
