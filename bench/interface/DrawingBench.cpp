// The renderer's cost on the mixer's two hot paths, each next to a plain memcpy of the same
// pixels measured in the same run: a fader composed offscreen and copied into the window,
// and a full redraw of the tiled background. The "AtScale" forms draw the same at 1, 2 and 3
// device pixels per unit, as on high-density screens, for ratios against scale 1.
#include <Bitmap.h>
#include <DisplayScale.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Painter.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using BPrivate::DrawState;
using BPrivate::Painter;

namespace {

const BRect kWindow(0, 0, 656, 229);
const BRect kSlider(0, 0, 28, 170);
const BRect kTile(0, 0, 32, 32);

std::unique_ptr<BBitmap> MakeFilled(BRect bounds, rgb_color color)
{
    auto bitmap = std::make_unique<BBitmap>(bounds, B_RGBA32);
    Painter painter(bitmap.get());
    painter.State().highColor = color;
    painter.FillRect(bounds);
    return bitmap;
}

std::unique_ptr<BBitmap> MakeThumb()
{
    auto thumb = std::make_unique<BBitmap>(BRect(0, 0, 17, 23), B_RGBA32);
    uint8* bits = static_cast<uint8*>(thumb->Bits());
    for (int32 i = 0; i < thumb->BitsLength(); i += 4) {
        memset(bits + i, 100 + i % 120, 3);
        bits[i + 3] = i % 17 == 0 ? 0 : 255;
    }
    return thumb;
}

void Tile(Painter& painter, const BBitmap& tile, BRect area)
{
    for (float y = 0; y <= area.bottom; y += 32) {
        for (float x = 0; x <= area.right; x += 32)
            painter.DrawBitmap(&tile, BPoint(x, y));
    }
}

// Background, translucent bevel, groove and thumb, as the fader draws itself.
void ComposeSlider(Painter& painter, const BBitmap& tile, const BBitmap& thumb)
{
    DrawState& state = painter.State();
    state.mode = B_OP_COPY;
    Tile(painter, tile, kSlider);
    state.mode = B_OP_ALPHA;
    state.sourceAlpha = B_CONSTANT_ALPHA;
    state.highColor = make_color(255, 255, 255, 64);
    painter.FillRect(kSlider);
    state.highColor = make_color(138, 138, 138, 64);
    painter.FillRect(kSlider.InsetByCopy(3, 3));
    state.highColor = make_color(0, 0, 0, 64);
    painter.StrokeLine(BPoint(0, 0), BPoint(26, 0));
    painter.StrokeLine(BPoint(0, 0), BPoint(0, 168));
    state.highColor = make_color(40, 40, 40, 64);
    painter.StrokeRect(BRect(1, 1, 26, 168));
    state.mode = B_OP_COPY;
    state.highColor = make_color(80, 80, 80, 64);
    painter.StrokeLine(BPoint(10, 1), BPoint(10, 167));
    painter.FillRect(BRect(12, 2, 15, 167));
    state.mode = B_OP_ALPHA;
    state.sourceAlpha = B_PIXEL_ALPHA;
    painter.DrawBitmap(&thumb, BPoint(5, 84));
}

} // namespace

using BPrivate::DrawState;

static void BM_SliderCompose(benchmark::State& state)
{
    auto tile = MakeFilled(kTile, ui_color(B_PANEL_BACKGROUND_COLOR));
    auto thumb = MakeThumb();
    BBitmap offscreen(kSlider, B_RGBA32, true);
    auto window = MakeFilled(kWindow, ui_color(B_PANEL_BACKGROUND_COLOR));
    Painter composer(&offscreen);
    Painter screen(window.get());
    for (auto _ : state) {
        ComposeSlider(composer, *tile, *thumb);
        screen.DrawBitmap(&offscreen, BPoint(100, 30));
        benchmark::DoNotOptimize(window->Bits());
    }
    state.SetItemsProcessed(state.iterations() * 29 * 171);
}
BENCHMARK(BM_SliderCompose);

// The same pixels moved with memcpy: into the offscreen bitmap, then row by row into the
// window.
static void BM_SliderMemcpyBaseline(benchmark::State& state)
{
    BBitmap source(kSlider, B_RGBA32);
    BBitmap offscreen(kSlider, B_RGBA32);
    auto window = MakeFilled(kWindow, ui_color(B_PANEL_BACKGROUND_COLOR));
    for (auto _ : state) {
        memcpy(offscreen.Bits(), source.Bits(), offscreen.BitsLength());
        for (int32 y = 0; y < 171; y++) {
            memcpy(static_cast<uint8*>(window->Bits()) + (30 + y) * window->BytesPerRow() + 400,
                   static_cast<uint8*>(offscreen.Bits()) + y * offscreen.BytesPerRow(), 29 * 4);
        }
        benchmark::DoNotOptimize(window->Bits());
    }
    state.SetItemsProcessed(state.iterations() * 29 * 171);
}
BENCHMARK(BM_SliderMemcpyBaseline);

static void BM_TiledRedraw(benchmark::State& state)
{
    auto tile = MakeFilled(kTile, make_color(120, 130, 140));
    BBitmap window(kWindow, B_RGBA32);
    Painter painter(&window);
    for (auto _ : state) {
        Tile(painter, *tile, kWindow);
        benchmark::DoNotOptimize(window.Bits());
    }
    state.SetItemsProcessed(state.iterations() * 657 * 230);
}
BENCHMARK(BM_TiledRedraw);

static void BM_TiledRedrawMemcpyBaseline(benchmark::State& state)
{
    BBitmap source(kWindow, B_RGBA32);
    BBitmap window(kWindow, B_RGBA32);
    for (auto _ : state) {
        memcpy(window.Bits(), source.Bits(), window.BitsLength());
        benchmark::DoNotOptimize(window.Bits());
    }
    state.SetItemsProcessed(state.iterations() * 657 * 230);
}
BENCHMARK(BM_TiledRedrawMemcpyBaseline);

// A whole window's frame made four times its pixels for a display at scale 2, next to a
// plain copy of the same (enlarged) number of pixels.
void BM_EnlargeFrameForScale2(benchmark::State& state)
{
    auto frame = MakeFilled(kWindow, {200, 200, 200, 255});
    std::vector<uint32> out;
    for (auto _ : state) {
        BPrivate::DisplayScale::Enlarge(static_cast<const uint32*>(frame->Bits()),
                                        frame->PixelWidth(), frame->PixelHeight(),
                                        frame->BytesPerRow(), 2, &out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EnlargeFrameForScale2);

void BM_EnlargeFrameMemcpyBaseline(benchmark::State& state)
{
    size_t pixels = size_t(kWindow.IntegerWidth() + 1) * (kWindow.IntegerHeight() + 1) * 4;
    std::vector<uint32> from(pixels, 0xffc8c8c8);
    std::vector<uint32> to(pixels);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_EnlargeFrameMemcpyBaseline);

// The fader at state.range(0) device pixels per unit: offscreen and window at that scale, the
// background tile at scale 1 (drawn as blocks), the thumb with its form for the scale.
static void BM_SliderComposeAtScale(benchmark::State& state)
{
    int32 scale = int32(state.range(0));
    auto tile = MakeFilled(kTile, ui_color(B_PANEL_BACKGROUND_COLOR));
    auto thumb = MakeThumb();
    if (scale > 1) {
        auto form =
            std::make_unique<BBitmap>(BRect(0, 0, 18 * scale - 1, 24 * scale - 1), B_RGBA32);
        memset(form->Bits(), 0xff, form->BitsLength());
        thumb->AddScaledForm(form.release());
    }
    std::unique_ptr<BBitmap> offscreen(BBitmap::_CreateScaled(kSlider, B_RGBA32, true, scale));
    std::unique_ptr<BBitmap> window(BBitmap::_CreateScaled(kWindow, B_RGBA32, false, scale));
    Painter composer(offscreen.get());
    Painter screen(window.get());
    for (auto _ : state) {
        ComposeSlider(composer, *tile, *thumb);
        screen.DrawBitmap(offscreen.get(), BPoint(100, 30));
        benchmark::DoNotOptimize(window->Bits());
    }
    state.SetItemsProcessed(state.iterations() * 29 * 171);
}
BENCHMARK(BM_SliderComposeAtScale)->Arg(1)->Arg(2)->Arg(3);

static void BM_TiledRedrawAtScale(benchmark::State& state)
{
    int32 scale = int32(state.range(0));
    auto tile = MakeFilled(kTile, make_color(120, 130, 140));
    std::unique_ptr<BBitmap> window(BBitmap::_CreateScaled(kWindow, B_RGBA32, false, scale));
    Painter painter(window.get());
    for (auto _ : state) {
        Tile(painter, *tile, kWindow);
        benchmark::DoNotOptimize(window->Bits());
    }
    state.SetItemsProcessed(state.iterations() * 657 * 230);
}
BENCHMARK(BM_TiledRedrawAtScale)->Arg(1)->Arg(2)->Arg(3);

// A menu's worth of text: eight labels in the plain font.
static void BM_TextAtScale(benchmark::State& state)
{
    int32 scale = int32(state.range(0));
    std::unique_ptr<BBitmap> window(BBitmap::_CreateScaled(kWindow, B_RGBA32, false, scale));
    Painter painter(window.get());
    painter.State().font = *be_plain_font;
    for (auto _ : state) {
        for (int32 i = 0; i < 8; i++)
            painter.DrawString("Modulation", BPoint(10, 20 + 16 * i));
        benchmark::DoNotOptimize(window->Bits());
    }
}
BENCHMARK(BM_TextAtScale)->Arg(1)->Arg(2)->Arg(3);
