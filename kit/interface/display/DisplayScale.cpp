#include "DisplayScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Display.h"

// Last: Xlib's macros must not meet the kit's headers.
#ifdef KIT_X11_RESOURCES
#include <X11/Xlib.h>
#endif

namespace BPrivate {

namespace {

const int32 kMaxScale = 3;

// A positive number, or 0.
double positive(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    double value = strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value <= 0)
        return 0;
    return value;
}

int32 rounded(double factor)
{
    return int32(std::clamp<long>(std::lround(factor), 1, kMaxScale));
}

std::string variable(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

int32 DisplayScale::FromSources(const ScaleSources& sources)
{
    for (const std::string* text : {&sources.kitScale, &sources.gdkScale, &sources.qtScaleFactor}) {
        if (double factor = positive(*text))
            return rounded(factor);
    }
    for (float dpi : {sources.xftDpi, sources.displayDpi}) {
        if (std::isfinite(dpi) && dpi > 0)
            return rounded(dpi / 96.0);
    }
    return 1;
}

ScaleSources DisplayScale::FromEnvironment()
{
    ScaleSources sources;
    sources.kitScale = variable("VELVANE_SCALE");
    sources.gdkScale = variable("GDK_SCALE");
    sources.qtScaleFactor = variable("QT_SCALE_FACTOR");
    return sources;
}

float DisplayScale::XftDpi(const char* display)
{
#ifdef KIT_X11_RESOURCES
    ::Display* connection = XOpenDisplay(display);
    if (connection == nullptr)
        return 0;
    const char* resources = XResourceManagerString(connection);
    float dpi = resources != nullptr ? XftDpiOf(resources) : 0;
    XCloseDisplay(connection);
    return dpi;
#else
    return 0;
#endif
}

float DisplayScale::XftDpiOf(const std::string& resources)
{
    static const std::string kName = "Xft.dpi:";
    float dpi = 0;
    std::istringstream lines(resources);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(kName, 0) != 0)
            continue;
        size_t value = line.find_first_not_of(" \t", kName.size());
        dpi = value != std::string::npos ? float(positive(line.substr(value))) : 0;
    }
    return dpi;
}

void DisplayScale::Enlarge(const uint32* pixels, int32 width, int32 height, int32 bytesPerRow,
                           int32 scale, std::vector<uint32>* out)
{
    int32 outWidth = width * scale;
    out->resize(size_t(outWidth) * height * scale);
    for (int32 y = 0; y < height; y++) {
        const uint32* row = reinterpret_cast<const uint32*>(reinterpret_cast<const uint8*>(pixels) +
                                                            size_t(y) * bytesPerRow);
        uint32* first = out->data() + size_t(y) * scale * outWidth;
        for (int32 x = 0; x < width; x++)
            std::fill_n(first + size_t(x) * scale, scale, row[x]);
        for (int32 copy = 1; copy < scale; copy++)
            memcpy(first + size_t(copy) * outWidth, first, size_t(outWidth) * 4);
    }
}

DisplayEvent DisplayScale::Reduce(const DisplayEvent& event, int32 scale)
{
    DisplayEvent reduced = event;
    if (scale <= 1)
        return reduced;
    // A surface pixel lies within one kit pixel: the kit sees that pixel's coordinates.
    reduced.x = std::floor(event.x / scale);
    reduced.y = std::floor(event.y / scale);
    reduced.screenX = int32(std::floor(double(event.screenX) / scale));
    reduced.screenY = int32(std::floor(double(event.screenY) / scale));
    reduced.width = event.width / scale;
    reduced.height = event.height / scale;
    return reduced;
}

} // namespace BPrivate
