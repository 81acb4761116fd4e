#pragma once

#include <SupportDefs.h>

// Fonts: a family, a style and a size in pixels, rendered through SDL2_ttf from files that
// fontconfig finds.

constexpr int32 B_FONT_FAMILY_LENGTH = 63;
constexpr int32 B_FONT_STYLE_LENGTH = 63;
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Face flags for SetFace.
enum : uint16
{
    B_ITALIC_FACE = 0x0001,
    B_UNDERSCORE_FACE = 0x0002,
    B_NEGATIVE_FACE = 0x0004,
    B_OUTLINED_FACE = 0x0008,
    B_STRIKEOUT_FACE = 0x0010,
    B_BOLD_FACE = 0x0020,
    B_REGULAR_FACE = 0x0040,
};

struct font_height
{
    float ascent;  // from the baseline up
    float descent; // from the baseline down, positive
    float leading; // extra space between lines
};

class BFont
{
public:
    // DejaVu Sans Book, 12 pixels: the same font as be_plain_font.
    constexpr BFont() : BFont("DejaVu Sans", "Book", B_REGULAR_FACE) {}
    BFont(const BFont& font) = default;
    explicit BFont(const BFont* font);
    BFont& operator=(const BFont& font) = default;

    // B_NAME_NOT_FOUND when fontconfig knows no such family; the font is then unchanged.
    status_t SetFamilyAndStyle(const char* family, const char* style);
    void GetFamilyAndStyle(font_family* family, font_style* style) const;
    void SetFace(uint16 face);
    uint16 Face() const { return fFace; }

    // The size is the em height in pixels.
    void SetSize(float size);
    float Size() const { return fSize; }

    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void GetHeight(font_height* height) const;

    bool operator==(const BFont& font) const;
    bool operator!=(const BFont& font) const { return !(*this == font); }

    void PrintToStream() const;

    // The kit's own fonts; constant so that they are ready before any other global.
    constexpr BFont(const char* family, const char* style, uint16 face)
        : fFamily(), fStyle(), fSize(12.0f), fFace(face)
    {
        for (int32 i = 0; i < B_FONT_FAMILY_LENGTH && family[i] != '\0'; i++)
            fFamily[i] = family[i];
        for (int32 i = 0; i < B_FONT_STYLE_LENGTH && style[i] != '\0'; i++)
            fStyle[i] = style[i];
    }

private:
    font_family fFamily;
    font_style fStyle;
    float fSize;
    uint16 fFace;
};

extern const BFont* be_plain_font; // DejaVu Sans Book, 12 pixels
extern const BFont* be_bold_font;  // DejaVu Sans Bold, 12 pixels
extern const BFont* be_fixed_font; // DejaVu Sans Mono Book, 12 pixels
