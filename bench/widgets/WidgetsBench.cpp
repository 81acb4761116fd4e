// The background view's two costs that a user feels, each with a baseline from the same run:
//  - a 4000x3000 JPEG dropped on the mixer's 657x230 background: the time from the drop to
//    the new tile being installed, against decoding the file alone, and the memory that the
//    view keeps afterwards (the tile only), against the decoded image;
//  - drawing the tiled background over the whole window, against drawing it under one fader
//    (29x171), as each fader asks for while it moves.
#include <ZBackgroundBitmapView.h>

#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <BitmapStream.h>
#include <File.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>
#include <View.h>
#include <Window.h>
#include <headless/HeadlessDisplay.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <strings.h>

using BPrivate::HeadlessDisplay;

namespace {

// BRect edges are inclusive: 0 to 656 by 0 to 229 is 657 x 230 pixels, and the fader's 10 to 38 by
// 30 to 200 is 29 x 171.
const BRect kWindowBounds(0, 0, 656, 229);
const BRect kFader(10, 30, 38, 200);

class Background : public ZBackgroundBitmapView
{
public:
    Background(BRect frame) : ZBackgroundBitmapView(frame, "Top View", B_DRAW_ON_CHILDREN) {}
    int32 TileBytes()
    {
        ReadLock();
        int32 bytes = fBitmap->BitsLength();
        ReadUnlock();
        return bytes;
    }
};

// Lets the benchmark thread sleep until the view has sent a notice: the looper's own thread counts
// notices in fCount, and AwaitMore() waits for that count to rise. fCount is initialised before
// the constructor's body calls Run(), so the new thread finds it at 0.
class NoticeWaiter : public BLooper
{
public:
    NoticeWaiter() : BLooper("notices") { Run(); }
    void MessageReceived(BMessage* message) override
    {
        if (message->what != B_OBSERVER_NOTICE_CHANGE)
            return BLooper::MessageReceived(message);
        fCount.fetch_add(1);
        fCount.notify_all();
    }
    // Returns once the count has passed `than`. wait(now) sleeps only while fCount still equals
    // now, so a notice that lands between load() and wait() is not lost: with than = 2, a count
    // that has just become 3 ends the wait at once.
    void AwaitMore(int32 than)
    {
        int32 now;
        while ((now = fCount.load()) <= than)
            fCount.wait(now);
    }
    std::atomic<int32> fCount{0};
};

// The type code under which a translator offers the given MIME type, compared without regard to
// case. The outer loop stops at the first translator with a match; 0 means that none has one.
uint32 OutputType(const char* mime)
{
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    translator_id* ids = nullptr;
    int32 count = 0;
    roster->GetAllTranslators(&ids, &count);
    uint32 type = 0;
    for (int32 i = 0; i < count && type == 0; i++) {
        const translation_format* formats = nullptr;
        int32 n = 0;
        roster->GetOutputFormats(ids[i], &formats, &n);
        for (int32 j = 0; j < n; j++) {
            if (strcasecmp(formats[j].MIME, mime) == 0)
                type = formats[j].type;
        }
    }
    delete[] ids;
    return type;
}

// A photograph-sized JPEG with smooth gradients, made once for the run.
const std::string& LargeJPEG()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = (std::filesystem::temp_directory_path() / "velvane-bench-4000x3000.jpg").string();
    BBitmap* image = new BBitmap(BRect(0, 0, 3999, 2999), B_RGBA32);
    uint8* row = static_cast<uint8*>(image->Bits());
    for (int32 y = 0; y < 3000; y++, row += image->BytesPerRow()) {
        for (int32 x = 0; x < 4000; x++) {
            // The divisors keep each gradient within a byte: 3999 / 16, 2999 / 12 and 6998 / 28
            // all come to 249, so no channel wraps round into a hard edge.
            row[4 * x] = uint8(x / 16);
            row[4 * x + 1] = uint8(y / 12);
            row[4 * x + 2] = uint8((x + y) / 28);
            row[4 * x + 3] = 255;
        }
    }
    // The stream owns the bitmap from here on and deletes it, so this function has no delete of
    // its own.
    BBitmapStream stream(image);
    BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if (BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file,
                                                OutputType("image/jpeg")) != B_OK) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
    return path;
}

void BM_DecodeOnly(benchmark::State& state)
{
    const std::string& path = LargeJPEG();
    int64 bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<BBitmap> image(BTranslationUtils::GetBitmapFile(path.c_str()));
        bytes = image != nullptr ? image->BitsLength() : 0;
    }
    state.counters["image_bytes"] = double(bytes);
}

void BM_DropUntilTileInstalled(benchmark::State& state)
{
    const std::string& path = LargeJPEG();
    BWindow* window = new BWindow(BRect(100, 100, 756, 329), "bench", B_TITLED_WINDOW_LOOK,
                                  B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE);
    Background* view = new Background(kWindowBounds);
    window->AddChild(view);
    NoticeWaiter* notices = new NoticeWaiter;
    view->StartWatching(BMessenger(notices), kBitmapChangedNotice);
    window->Show();
    HeadlessDisplay* display = HeadlessDisplay::Get();
    display->Flush(window);

    for (auto _ : state) {
        // Read before the drop: a notice that came in first would already be in the count, and
        // AwaitMore() would then wait for a second one.
        int32 before = notices->fCount.load();
        display->InjectFileDrop(window, BPoint(300, 100), path.c_str());
        notices->AwaitMore(before);
    }
    display->Flush(window);
    // Quit() needs the window locked and deletes it together with its views, so the tile is
    // measured first. The watcher goes last, after the view that sends to it.
    window->Lock();
    state.counters["tile_bytes"] = double(view->TileBytes());
    window->Quit();
    if (notices->Lock())
        notices->Quit();
}

struct Host
{
    std::unique_ptr<BBitmap> bitmap;
    Background* view;
};

// The background of the mixer's window, offscreen, with a tile made from an image of the
// given size (64x48 pixels unless told), or the default tile for 0x0.
Host MakeHost(int32 width = 64, int32 height = 48)
{
    // The bitmap accepts child views and is returned locked, so each caller unlocks it when it has
    // finished drawing. Once added, the view belongs to the bitmap, and Host::view is valid only
    // as long as Host::bitmap.
    Host host{std::make_unique<BBitmap>(kWindowBounds, B_RGBA32, true), nullptr};
    host.view = new Background(kWindowBounds);
    host.bitmap->Lock();
    host.bitmap->AddChild(host.view);
    if (width > 0 && height > 0) {
        BBitmap image(BRect(0, 0, width - 1, height - 1), B_RGBA32);
        memset(image.Bits(), 0x80, image.BitsLength());
        host.view->SetBitmap(&image);
    }
    return host;
}

void BM_DrawWholeWindow(benchmark::State& state)
{
    Host host = MakeHost();
    for (auto _ : state)
        host.view->Draw(kWindowBounds);
    host.bitmap->Unlock();
}

// A whole redraw for images of a few sizes; 0x0 is the default tile, the baseline.
void BM_DrawWholeWindowForImage(benchmark::State& state)
{
    Host host = MakeHost(int32(state.range(0)), int32(state.range(1)));
    for (auto _ : state)
        host.view->Draw(kWindowBounds);
    host.bitmap->Unlock();
}

void BM_DrawUnderOneFader(benchmark::State& state)
{
    Host host = MakeHost();
    // Moved to the origin, the fader's rectangle becomes 0 to 28 by 0 to 170, which gives the
    // target the fader's size; `screen` below keeps the fader's place over the background.
    BBitmap target(kFader.OffsetToCopy(B_ORIGIN), B_RGBA32, true);
    BView* targetView = new BView(target.Bounds(), "", 0, 0);
    target.Lock();
    target.AddChild(targetView);
    BRect screen = host.view->ConvertToScreen(kFader);
    for (auto _ : state)
        host.view->DrawBackground(targetView, screen);
    target.Unlock();
    host.bitmap->Unlock();
}

// Wall time is used because the window and the notice looper run in threads of their own, whose
// work the benchmark thread's CPU time would miss. Iterations(5) and UseRealTime() also add
// /iterations:5/real_time to the name that PrintRatios() looks up, so the two must change
// together.
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DropUntilTileInstalled)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DrawWholeWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawUnderOneFader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawWholeWindowForImage)
    ->Unit(benchmark::kMicrosecond)
    ->Args({0, 0})
    ->Args({1, 48})
    ->Args({48, 1})
    ->Args({2, 2})
    ->Args({64, 48});

// Keeps each benchmark's time per iteration and counters for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The time is per iteration in the benchmark's own unit, so only benchmarks with the
            // same Unit() can be divided by each other.
            fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters)
                fCounters[name] = counter.value;
        }
    }
    void PrintRatios()
    {
        // count() comes first, so a benchmark that a filter left out gives 0.0 and adds no empty
        // entry to the map.
        auto ratio = [&](const char* a, const char* b) {
            return fTimes.count(a) && fTimes.count(b) && fTimes[b] > 0 ? fTimes[a] / fTimes[b]
                                                                       : 0.0;
        };
        printf("\nRatios\n");
        printf("  drop until tile installed / decoding alone:    %.2f\n",
               ratio("BM_DropUntilTileInstalled/iterations:5/real_time",
                     "BM_DecodeOnly/iterations:5/real_time"));
        // A counter that was not recorded reads as 0 here, so the line is left out when the drop
        // benchmark did not run.
        if (fCounters["tile_bytes"] > 0)
            printf("  decoded image bytes / tile bytes kept:        %.1f\n",
                   fCounters["image_bytes"] / fCounters["tile_bytes"]);
        printf("  whole-window draw / draw under one fader:      %.1f\n",
               ratio("BM_DrawWholeWindow", "BM_DrawUnderOneFader"));
        // 151110 / 4959 pixels gives 30.5, the ratio that the draw times would have if cost
        // followed area alone.
        printf("  whole-window pixels / fader pixels:            %.1f\n",
               (kWindowBounds.Width() + 1) * (kWindowBounds.Height() + 1) /
                   ((kFader.Width() + 1) * (kFader.Height() + 1)));
    }

private:
    std::map<std::string, double> fTimes;
    std::map<std::string, double> fCounters;
};

} // namespace

int main(int argc, char** argv)
{
    HeadlessDisplay::Get();
    BApplication::SetDefaultLaunchFlags(B_MULTIPLE_LAUNCH);
    BApplication application("application/x-vnd.marrowfern-velvane-widgets-bench");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::error_code ignored;
    // The error_code overload does not throw, so a file that cannot be removed does not end the
    // run.
    std::filesystem::remove(LargeJPEG(), ignored);
    benchmark::Shutdown();
    return 0;
}
