#pragma once

#include <Font.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace BPrivate {

// Anti-aliased text: coverage 0..255 per pixel, and where it sits relative to the pen.
struct TextImage
{
    int32 width = 0;
    int32 height = 0;
    int32 ascent = 0; // rows above the baseline
    float advance = 0;
    std::vector<uint8> coverage;
};

// The one owner of SDL2_ttf in the process. SDL2_ttf is not thread-safe, so every call into
// it happens under one lock; font files are found through fontconfig and opened once per
// pixel size.
class FontEngine
{
public:
    static FontEngine& Default();

    // The file and the family and style names that fontconfig matches to a request; false
    // when it knows no font of that family (exact=true) or none at all.
    bool Resolve(const char* family, const char* style, bool exact, std::string* file,
                 std::string* matchedFamily, std::string* matchedStyle);

    float StringWidth(const BFont& font, const char* string, int32 length);
    void GetHeight(const BFont& font, font_height* height);
    bool Render(const BFont& font, const char* string, int32 length, TextImage* image);

private:
    FontEngine() = default;
    TTF_Font* _Open(const BFont& font);
    std::string _FileFor(const BFont& font);

    std::mutex fLock;
    bool fStarted = false;
    bool fFailed = false;
    std::map<std::string, std::string> fFiles;               // "family/style" -> file
    std::map<std::pair<std::string, int>, TTF_Font*> fFonts; // (file, size) -> font
};

} // namespace BPrivate
