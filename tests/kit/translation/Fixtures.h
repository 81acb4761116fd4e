#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Small images written with SDL2_image itself, independently of the translation kit.
namespace fixtures {

constexpr int kWidth = 7;
constexpr int kHeight = 5;

// The colour of pixel (x, y) of the test pattern: red, green and blue ramps, smooth enough
// for JPEG; opaque except one translucent pixel.
inline void pattern(int x, int y, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a)
{
    *r = (uint8_t)(x * 36);
    *g = (uint8_t)(y * 60);
    *b = (uint8_t)(100 + y * 20);
    *a = x == 0 && y == 0 ? 128 : 255;
}

inline SDL_Surface* make_surface(int width = kWidth, int height = kHeight)
{
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < height; y++) {
        uint8_t* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < width; x++)
            pattern(x % kWidth, y % kHeight, row + 4 * x, row + 4 * x + 1, row + 4 * x + 2,
                    row + 4 * x + 3);
    }
    return surface;
}

// Writes the pattern as "png", "jpg" or "bmp"; false when SDL2_image cannot.
inline bool write_image(const std::string& path, const std::string& kind)
{
    SDL_Surface* surface = make_surface();
    int result = -1;
    if (kind == "png")
        result = IMG_SavePNG(surface, path.c_str());
    else if (kind == "jpg")
        result = IMG_SaveJPG(surface, path.c_str(), 100);
    else if (kind == "bmp")
        result = SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
    return result == 0;
}

inline std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_all(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class TempDir
{
public:
    TempDir()
    {
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/velvane-translation-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            fPath = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

} // namespace fixtures
