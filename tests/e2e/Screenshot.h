#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The pixels of a window as the X server shows them, read from the X server.
class Screenshot
{
public:
    // `window` is an X window id, or "root".
    bool Take(const std::string& display, const std::string& window, const std::string& file);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    // 0xRRGGBB; 0 outside the image.
    uint32_t At(int x, int y) const;
    // The brightness (0..255) of a pixel, the mean of its three channels.
    int Grey(int x, int y) const;
    bool Dark(int x, int y) const { return Grey(x, y) < 170; }

private:
    void Save(const std::string& file) const;

    std::vector<uint32_t> fPixels;
    int fWidth = 0;
    int fHeight = 0;
};
