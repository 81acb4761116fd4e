#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace BPrivate {

struct DisplayEvent;

// The desktop's scale factor, from the places desktops publish it, first found wins:
// VELVANE_SCALE (the kit's own, for a user who wants another), GDK_SCALE, QT_SCALE_FACTOR,
// the X resources' Xft.dpi (96 is 1), the display's DPI as SDL reports it. Windows, fonts
// and bitmaps are shown at that integer scale: fractions round to the nearest integer,
// and the result is held to 1..3. Values that are not positive numbers are passed over.
struct ScaleSources
{
    std::string kitScale;
    std::string gdkScale;
    std::string qtScaleFactor;
    float xftDpi = 0;
    float displayDpi = 0;
};

class DisplayScale
{
public:
    static int32 FromSources(const ScaleSources& sources);
    // The environment's three variables.
    static ScaleSources FromEnvironment();
    // Xft.dpi of the X server's resources (RESOURCE_MANAGER), or 0.
    static float XftDpi(const char* display);
    // Xft.dpi of resources in the X server's text form ("name:\tvalue" lines), or 0. Any
    // X client may set them: whatever they hold is read without harm.
    static float XftDpiOf(const std::string& resources);

    // A surface's pixels for a frame drawn at scale 1: each pixel becomes scale x scale.
    static void Enlarge(const uint32* pixels, int32 width, int32 height, int32 bytesPerRow,
                        int32 scale, std::vector<uint32>* out);
    // An event in a surface's pixels, in the kit's coordinates.
    static DisplayEvent Reduce(const DisplayEvent& event, int32 scale);
};

} // namespace BPrivate
