/*
 * Parses a text image into RGBA bytes in one pass over the lines. Header lines fill in the size
 * and a table from character to colour; after the rows line, each line must be one row of pixels,
 * looked up in that table. The first problem stops the reading with path, line number and reason,
 * and the pixmap may then be partly filled.
 */
#include "Pixmap.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Packs the digits into one number and splits it into bytes from the top: FF8000 becomes
// 0xFF8000FF with the opaque alpha added, giving 255, 128, 0, 255.
bool parse_colour(const std::string& text, std::array<uint8, 4>* colour)
{
    if (text == "none") {
        *colour = {0, 0, 0, 0};
        return true;
    }
    if (text.size() != 6 && text.size() != 8)
        return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    if (text.size() == 6)
        value = value << 8 | 0xFF;
    *colour = {(uint8)(value >> 24), (uint8)(value >> 16), (uint8)(value >> 8), (uint8)value};
    return true;
}

bool fail(std::string* error, const std::string& path, int line, const std::string& what)
{
    *error = path + ":" + std::to_string(line) + ": " + what;
    return false;
}

} // namespace

bool read_pixmap(const std::string& path, Pixmap* pixmap, std::string* error)
{
    std::ifstream in(path);
    if (!in)
        return fail(error, path, 0, "cannot open");
    std::map<char, std::array<uint8, 4>> colours;
    std::string text;
    int number = 0;
    bool inRows = false;
    int32 row = 0;
    while (std::getline(in, text)) {
        number++;
        if (!inRows) {
            std::istringstream words(text);
            std::string word;
            // Blank lines and comments are skipped only in the header; among the rows a '#' can be
            // a pixel and an empty line is a row of the wrong width.
            if (!(words >> word) || word[0] == '#')
                continue;
            if (word == "size") {
                words >> pixmap->width >> pixmap->height;
                if (pixmap->width <= 0 || pixmap->height <= 0 || pixmap->width > 1024 ||
                    pixmap->height > 1024)
                    return fail(error, path, number, "bad size");
            } else if (word == "color") {
                std::string key, value;
                words >> key >> value;
                // The length test comes first because key[0] is used right after it. Declaring a
                // character again replaces its colour.
                if (key.size() != 1 || !parse_colour(value, &colours[key[0]]))
                    return fail(error, path, number, "bad colour");
            } else if (word == "rows") {
                if (pixmap->width == 0)
                    return fail(error, path, number, "rows before size");
                inRows = true;
                pixmap->rgba.reserve((size_t)pixmap->width * pixmap->height * 4);
            } else {
                return fail(error, path, number, "unknown keyword " + word);
            }
            continue;
        }
        // Tested before the width, so any line after the last row is an error, even an empty one.
        if (row == pixmap->height)
            return fail(error, path, number, "too many rows");
        if ((int32)text.size() != pixmap->width)
            return fail(error, path, number, "row of the wrong width");
        for (char c : text) {
            auto found = colours.find(c);
            if (found == colours.end())
                return fail(error, path, number, std::string("undeclared colour ") + c);
            pixmap->rgba.insert(pixmap->rgba.end(), found->second.begin(), found->second.end());
        }
        row++;
    }
    // Also catches a file that ends without a rows line.
    if (!inRows || row != pixmap->height)
        return fail(error, path, number, "too few rows");
    return true;
}
