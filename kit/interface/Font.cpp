/*
 * Holds the kit's default fonts and the setters that keep a font's names, face and size. A BFont
 * is a plain value that opens no font file itself: measuring is handed to the shared FontEngine
 * along with the font. The default fonts are built at compile time, so other globals can use them
 * during start-up.
 */
#include <Font.h>

#include "FontEngine.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Copies at most `length` bytes of the name and always ends the copy.
void copy_name(char* to, const char* from, int32 length)
{
    size_t count = strnlen(from, static_cast<size_t>(length));
    memcpy(to, from, count);
    to[count] = '\0';
}

constinit const BFont sPlainFont("DejaVu Sans", "Book", B_REGULAR_FACE);
constinit const BFont sBoldFont("DejaVu Sans", "Bold", B_BOLD_FACE);
constinit const BFont sFixedFont("DejaVu Sans Mono", "Book", B_REGULAR_FACE);

} // namespace

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

// Starts from the default font, which is what a null pointer leaves in place.
BFont::BFont(const BFont* font) : BFont()
{
    if (font != NULL)
        *this = *font;
}

// The names are taken as they are for the kit's own defaults, so that no fontconfig
// look-up runs while globals are set up; any other family must be known to fontconfig.
status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
    if (family == NULL)
        return B_BAD_VALUE;
    if (style == NULL)
        style = "Book";
    bool builtIn = strcmp(family, "DejaVu Sans") == 0 || strcmp(family, "DejaVu Sans Mono") == 0;
    // Starts as the requested name, which the built-in families keep. For others Resolve may
    // supply the name that is stored instead.
    std::string matchedFamily = family;
    if (!builtIn &&
        !BPrivate::FontEngine::Default().Resolve(family, style, true, NULL, &matchedFamily, NULL))
        return B_NAME_NOT_FOUND;
    // Nothing is written until the look-up has succeeded, so a failure can't leave a mix of old
    // and new names.
    copy_name(fFamily, matchedFamily.c_str(), B_FONT_FAMILY_LENGTH);
    copy_name(fStyle, style, B_FONT_STYLE_LENGTH);
    fFace = strstr(style, "Bold") != NULL ? B_BOLD_FACE : B_REGULAR_FACE;
    return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
    if (family != NULL)
        copy_name(*family, fFamily, B_FONT_FAMILY_LENGTH);
    if (style != NULL)
        copy_name(*style, fStyle, B_FONT_STYLE_LENGTH);
}

// Only the bold and italic bits choose a style name, replacing the previous one; both together
// give "Bold Oblique". The other bits are just stored for Face. The family is kept.
void BFont::SetFace(uint16 face)
{
    bool bold = face & B_BOLD_FACE;
    bool italic = face & B_ITALIC_FACE;
    const char* style = bold ? (italic ? "Bold Oblique" : "Bold") : (italic ? "Oblique" : "Book");
    copy_name(fStyle, style, B_FONT_STYLE_LENGTH);
    fFace = face;
}

void BFont::SetSize(float size)
{
    // Values outside the range are ignored and the old size stays. NaN fails both comparisons, so
    // it is ignored too.
    if (size > 0 && size <= 10000)
        fSize = size;
}

float BFont::StringWidth(const char* string) const
{
    return StringWidth(string, -1);
}

float BFont::StringWidth(const char* string, int32 length) const
{
    return BPrivate::FontEngine::Default().StringWidth(*this, string, length);
}

void BFont::GetHeight(font_height* height) const
{
    BPrivate::FontEngine::Default().GetHeight(*this, height);
}

bool BFont::operator==(const BFont& font) const
{
    // Compares the stored names byte for byte and the size exactly, so 12 and 12.01 are different
    // fonts.
    return strcmp(fFamily, font.fFamily) == 0 && strcmp(fStyle, font.fStyle) == 0 &&
           fSize == font.fSize && fFace == font.fFace;
}

void BFont::PrintToStream() const
{
    printf("BFont(\"%s\" \"%s\", %.1f px)\n", fFamily, fStyle, fSize);
}
