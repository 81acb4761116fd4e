#pragma once

#include <Point.h>

class BBitmap;
class BView;

// The few characters a fader's readout and caption use ("0".."9", "L", "C", "R", "M"),
// drawn once per process into a small picture with the text as its alpha channel, so that
// a readout that changes every frame costs a copy per character, not a font rendering.
class ZReadoutGlyphs
{
public:
    // The process' glyphs, made on first use; NULL when no font could draw them.
    static const ZReadoutGlyphs* Default();
    ~ZReadoutGlyphs();

    // Characters the glyphs do not hold take no room and draw nothing.
    float Width(const char* text) const;
    float Height() const { return fHeight; }
    // Draws `text` in white with its top-left corner at `where`.
    void Draw(BView* target, const char* text, BPoint where) const;

private:
    ZReadoutGlyphs();
    int32 _Index(char c) const;

    static constexpr int32 kCount = 14;
    BBitmap* fAtlas = nullptr;
    float fLeft[kCount] = {};
    float fWidth[kCount] = {};
    float fHeight = 0;
};
