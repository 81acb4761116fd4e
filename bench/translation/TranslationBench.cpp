// Decoding a dropped photograph: a 4000 x 3000 JPEG, written at start-up, decoded into a
// B_RGBA32 BBitmap by the translation kit and scaled to 657 x 230 (a mixer window's
// background) by the renderer. The baseline is SDL2_image's own decoding of the same file
// into a surface, measured in the same run. Peak memory is measured once per case in a
// child process, so that each figure starts from the same small heap.

#include <Bitmap.h>
#include <Painter.h>
#include <TranslationUtils.h>

#include <SDL.h>
#include <SDL_image.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string sPath;

bool write_photo(const std::string& path)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4000, 3000, 24, SDL_PIXELFORMAT_RGB24);
    if (surface == nullptr)
        return false;
    // Smooth gradients with some fine texture, so that the file is of a photograph's size.
    for (int y = 0; y < surface->h; y++) {
        uint8_t* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; x++) {
            row[3 * x] = (uint8_t)(x * 255 / 4000);
            row[3 * x + 1] = (uint8_t)(y * 255 / 3000);
            row[3 * x + 2] = (uint8_t)(((x * 7) ^ (y * 13)) & 0x3F);
        }
    }
    int result = IMG_SaveJPG(surface, path.c_str(), 90);
    SDL_FreeSurface(surface);
    return result == 0;
}

bool baseline_decode()
{
    SDL_Surface* surface = IMG_Load(sPath.c_str());
    bool ok = surface != nullptr;
    SDL_FreeSurface(surface);
    return ok;
}

bool kit_decode()
{
    std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(sPath.c_str()));
    return bitmap != nullptr;
}

bool kit_decode_and_scale()
{
    std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(sPath.c_str()));
    if (bitmap == nullptr)
        return false;
    BBitmap scaled(BRect(0, 0, 656, 229), B_RGBA32);
    BPrivate::Painter painter(&scaled);
    painter.DrawBitmap(bitmap.get(), scaled.Bounds());
    return true;
}

// The peak resident size of a child that does the work once, in MiB.
double peak_mib(const std::function<bool()>& work)
{
    pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage
    {
    };
    if (child < 0 || wait4(child, &status, 0, &usage) != child || status != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

void run(benchmark::State& state, bool (*work)())
{
    for (auto _ : state) {
        if (!work())
            state.SkipWithError("decoding failed");
    }
}

void BM_BaselineSDLImageDecode(benchmark::State& state)
{
    run(state, baseline_decode);
}

void BM_KitDecode(benchmark::State& state)
{
    run(state, kit_decode);
}

void BM_KitDecodeAndScale(benchmark::State& state)
{
    run(state, kit_decode_and_scale);
}

BENCHMARK(BM_BaselineSDLImageDecode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_KitDecode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_KitDecodeAndScale)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    sPath = "/tmp/velvane-bench-" + std::to_string(getpid()) + ".jpg";
    if (!write_photo(sPath)) {
        std::fprintf(stderr, "cannot write the test photograph\n");
        return 1;
    }
    double idle = peak_mib([] { return true; });
    double baseline = peak_mib(baseline_decode);
    double decode = peak_mib(kit_decode);
    double scale = peak_mib(kit_decode_and_scale);
    std::printf("peak resident memory (MiB): idle %.1f, SDL2_image %.1f, kit decode %.1f "
                "(%.2fx), kit decode+scale %.1f (%.2fx)\n",
                idle, baseline, decode, (decode - idle) / (baseline - idle), scale,
                (scale - idle) / (baseline - idle));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(sPath.c_str());
    return 0;
}
