#include "FontEngine.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

// Libraries of the desktop lose a little memory once per process: fontconfig while it parses
// its configuration files, and D-Bus, which SDL's video start-up brings in. LeakSanitizer is
// told to leave those two alone (without sanitizers nothing calls this). It lives here because
// every program with a display links the font engine.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace BPrivate {

namespace {

std::string pattern_string(FcPattern* pattern, const char* object)
{
    FcChar8* value = NULL;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == NULL)
        return std::string();
    return std::string((const char*)value);
}

// The next code point of UTF-8 text; malformed bytes read as U+FFFD, one at a time.
uint32 next_code_point(const std::string& text, size_t* at)
{
    const uint8 lead = (uint8)text[*at];
    int extra = lead < 0x80         ? 0
                : (lead >> 5) == 6  ? 1
                : (lead >> 4) == 14 ? 2
                : (lead >> 3) == 30 ? 3
                                    : -1;
    if (extra <= 0 || *at + extra >= text.size()) {
        (*at)++;
        return extra == 0 ? lead : 0xFFFD;
    }
    uint32 code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; i++) {
        uint8 next = (uint8)text[*at + i];
        if ((next & 0xC0) != 0x80) {
            (*at)++;
            return 0xFFFD;
        }
        code = code << 6 | (next & 0x3F);
    }
    *at += extra + 1;
    return code;
}

// The sum of the glyphs' advances with kerning: where the pen ends, unlike TTF_SizeUTF8,
// which measures the ink and so includes the last glyph's overhang.
int advance_of(TTF_Font* font, const std::string& text)
{
    int total = 0;
    uint32 previous = 0;
    for (size_t at = 0; at < text.size();) {
        uint32 code = next_code_point(text, &at);
        int advance = 0;
        if (TTF_GlyphMetrics32(font, code, NULL, NULL, NULL, NULL, &advance) != 0)
            continue;
        if (previous != 0)
            total += TTF_GetFontKerningSizeGlyphs32(font, previous, code);
        total += advance;
        previous = code;
    }
    return total;
}

std::string text_of(const char* string, int32 length)
{
    return length < 0 ? std::string(string) : std::string(string, strnlen(string, length));
}

} // namespace

FontEngine& FontEngine::Default()
{
    static FontEngine* sEngine = new FontEngine();
    return *sEngine;
}

bool FontEngine::Resolve(const char* family, const char* style, bool exact, std::string* file,
                         std::string* matchedFamily, std::string* matchedStyle)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == NULL)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
    if (style != NULL && style[0] != '\0')
        FcPatternAddString(pattern, FC_STYLE, (const FcChar8*)style);
    FcConfigSubstitute(NULL, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(NULL, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == NULL)
        return false;
    std::string path = pattern_string(match, FC_FILE);
    std::string foundFamily = pattern_string(match, FC_FAMILY);
    std::string foundStyle = pattern_string(match, FC_STYLE);
    FcPatternDestroy(match);
    if (path.empty() || (exact && strcasecmp(foundFamily.c_str(), family) != 0))
        return false;
    if (file != NULL)
        *file = path;
    if (matchedFamily != NULL)
        *matchedFamily = foundFamily;
    if (matchedStyle != NULL)
        *matchedStyle = foundStyle;
    return true;
}

// Called with the lock held. The family asked for, else any sans font fontconfig has.
std::string FontEngine::_FileFor(const BFont& font)
{
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    std::string key = std::string(family) + "/" + style;
    auto found = fFiles.find(key);
    if (found != fFiles.end())
        return found->second;
    std::string file;
    if (!Resolve(family, style, true, &file, NULL, NULL) &&
        !Resolve(strstr(family, "Mono") != NULL ? "monospace" : "sans-serif", style, false, &file,
                 NULL, NULL)) {
        fprintf(stderr, "BFont: fontconfig finds no font for \"%s\"\n", family);
    }
    fFiles[key] = file;
    return file;
}

// Called with the lock held.
TTF_Font* FontEngine::_Open(const BFont& font)
{
    if (!fStarted) {
        fStarted = true;
        if (TTF_Init() != 0) {
            fprintf(stderr, "BFont: TTF_Init failed: %s\n", TTF_GetError());
            fFailed = true;
        }
    }
    if (fFailed)
        return NULL;
    std::string file = _FileFor(font);
    if (file.empty())
        return NULL;
    int size = std::max(1, (int)std::lround(font.Size()));
    auto key = std::make_pair(file, size);
    auto found = fFonts.find(key);
    if (found != fFonts.end())
        return found->second;
    // At 72 dots per inch a point is a pixel, so the size is the em height in pixels.
    TTF_Font* ttf = TTF_OpenFontDPI(file.c_str(), size, 72, 72);
    if (ttf == NULL)
        fprintf(stderr, "BFont: cannot open %s: %s\n", file.c_str(), TTF_GetError());
    fFonts[key] = ttf;
    return ttf;
}

float FontEngine::StringWidth(const BFont& font, const char* string, int32 length)
{
    if (string == NULL || length == 0)
        return 0;
    std::string text = text_of(string, length);
    std::lock_guard<std::mutex> lock(fLock);
    TTF_Font* ttf = _Open(font);
    return ttf != NULL ? (float)advance_of(ttf, text) : 0.0f;
}

void FontEngine::GetHeight(const BFont& font, font_height* height)
{
    if (height == NULL)
        return;
    std::lock_guard<std::mutex> lock(fLock);
    TTF_Font* ttf = _Open(font);
    if (ttf == NULL) {
        *height = font_height{std::ceil(font.Size() * 0.8f), std::ceil(font.Size() * 0.2f), 0};
        return;
    }
    int ascent = TTF_FontAscent(ttf);
    int descent = -TTF_FontDescent(ttf);
    int skip = TTF_FontLineSkip(ttf);
    *height =
        font_height{(float)ascent, (float)descent, (float)std::max(0, skip - ascent - descent)};
}

bool FontEngine::Render(const BFont& font, const char* string, int32 length, TextImage* image)
{
    if (string == NULL || image == NULL)
        return false;
    std::string text = text_of(string, length);
    if (text.empty())
        return false;
    std::lock_guard<std::mutex> lock(fLock);
    TTF_Font* ttf = _Open(font);
    if (ttf == NULL)
        return false;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(ttf, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (surface == NULL)
        return false;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    if (argb == NULL)
        return false;
    int advance = advance_of(ttf, text);
    image->width = argb->w;
    image->height = argb->h;
    image->ascent = TTF_FontAscent(ttf);
    image->advance = (float)advance;
    image->coverage.resize((size_t)argb->w * argb->h);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; y++) {
        const uint32* row = (const uint32*)((const uint8*)argb->pixels + y * argb->pitch);
        for (int x = 0; x < argb->w; x++)
            image->coverage[(size_t)y * argb->w + x] = (uint8)(row[x] >> 24);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return true;
}

} // namespace BPrivate
