#include "TarvoSessionState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

const char kHeader[] = "velvane-session 1";
// More windows than anyone opens: a bound for a file that says otherwise.
constexpr size_t kMostWindows = 64;
constexpr float kFarthest = 100000;

bool read_coordinate(std::istringstream& words, float* value)
{
    std::string word;
    if (!(words >> word))
        return false;
    char* end = nullptr;
    *value = strtof(word.c_str(), &end);
    return *end == '\0' && *value > -kFarthest && *value < kFarthest;
}

} // namespace

BString TarvoSessionState::Flatten() const
{
    BString text(kHeader);
    text << "\ngui " << (fShown ? "shown" : "hidden") << "\n";
    for (const BPoint& where : fWindows)
        text << "window " << int32(where.x) << " " << int32(where.y) << "\n";
    return text;
}

status_t TarvoSessionState::Unflatten(const char* text, BString* error)
{
    std::istringstream lines(text);
    std::string line;
    TarvoSessionState read;
    int number = 0;
    bool headed = false;
    auto fail = [&](const char* what) {
        error->SetToFormat("line %d: %s", number, what);
        return B_BAD_DATA;
    };
    while (std::getline(lines, line)) {
        number++;
        if (line.empty() || line[0] == '#')
            continue;
        if (!headed) {
            if (line != kHeader)
                return fail("not a Velvane session (\"velvane-session 1\" expected)");
            headed = true;
            continue;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::string rest;
        if (key == "gui") {
            std::string state;
            words >> state;
            if (state != "shown" && state != "hidden")
                return fail("\"gui\" takes \"shown\" or \"hidden\"");
            read.fShown = state == "shown";
        } else if (key == "window") {
            BPoint where;
            if (!read_coordinate(words, &where.x) || !read_coordinate(words, &where.y))
                return fail("\"window\" takes two numbers, its left and top");
            if (read.fWindows.size() == kMostWindows)
                return fail("too many windows");
            read.fWindows.push_back(where);
        } else {
            return fail("unknown line");
        }
        if (words >> rest)
            return fail("too many words");
    }
    if (!headed) {
        error->SetTo("empty file");
        return B_BAD_DATA;
    }
    *this = read;
    return B_OK;
}
