#include "WidgetTestSupport.h"

#include <AppDefs.h>
#include <Application.h>
#include <BitmapStream.h>
#include <File.h>
#include <Message.h>
#include <OS.h>
#include <TranslatorRoster.h>
#include <View.h>
#include <headless/HeadlessDisplay.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <strings.h>

using BPrivate::HeadlessDisplay;

namespace widgets_test {

namespace {
std::mutex sNameLock;

#ifdef VELVANE_IMAGE_DECODER_PROGRAM
// Dropped files go to this build's decoder program (by way of a stand-in that can be made
// to misbehave), named before any thread could read the environment.
[[maybe_unused]] const int sDecoderNamed =
    setenv("VELVANE_IMAGE_DECODER", VELVANE_IMAGE_DECODER_PROGRAM, 0);
#endif
} // namespace

void EnsureApplication()
{
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        HeadlessDisplay::Get();
        // Several test programs (and sanitizer builds of them) may run at once.
        BApplication::SetDefaultLaunchFlags(B_MULTIPLE_LAUNCH);
        static BApplication* sApplication =
            new BApplication("application/x-vnd.marrowfern-velvane-widgets-tests");
        (void)sApplication;
    });
}

TempDir::TempDir()
{
    std::string pattern =
        std::filesystem::temp_directory_path().string() + "/velvane-widgets-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr)
        fPath = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!fPath.empty())
        std::filesystem::remove_all(fPath, ignored);
}

rgb_color PixelAt(const BBitmap& bitmap, int32 x, int32 y)
{
    const uint8* p = (const uint8*)bitmap.Bits() + y * bitmap.BytesPerRow() + x * 4;
    return rgb_color{p[2], p[1], p[0], p[3]};
}

void SetPixel(BBitmap* bitmap, int32 x, int32 y, rgb_color color)
{
    uint8* p = (uint8*)bitmap->Bits() + y * bitmap->BytesPerRow() + x * 4;
    p[0] = color.blue;
    p[1] = color.green;
    p[2] = color.red;
    p[3] = color.alpha;
}

rgb_color PatternColor(int32 x, int32 y)
{
    return rgb_color{uint8(x * 7 % 256), uint8(y * 5 % 256), uint8((x * 3 + y * 11) % 256), 255};
}

BBitmap* MakePatternBitmap(int32 width, int32 height)
{
    BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32);
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++)
            SetPixel(bitmap, x, y, PatternColor(x, y));
    }
    return bitmap;
}

BBitmap* MakeBlockBitmap(int32 width, int32 height, int32 block)
{
    BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32);
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++)
            SetPixel(bitmap, x, y, PatternColor(x / block * 3, y / block * 7));
    }
    return bitmap;
}

uint8 AlphaMix(uint8 source, uint8 destination, uint32 alpha)
{
    return uint8((source * alpha + destination * (255 - alpha)) / 255);
}

rgb_color Darkened(rgb_color c)
{
    return rgb_color{AlphaMix(0, c.red, 64), AlphaMix(0, c.green, 64), AlphaMix(0, c.blue, 64),
                     c.alpha};
}

bool NearlyEqual(rgb_color a, rgb_color b, int tolerance)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

status_t WritePNG(const BBitmap* bitmap, const std::string& path)
{
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    translator_id* translators = nullptr;
    int32 count = 0;
    roster->GetAllTranslators(&translators, &count);
    uint32 pngType = 0;
    for (int32 i = 0; i < count && pngType == 0; i++) {
        const translation_format* formats = nullptr;
        int32 formatCount = 0;
        roster->GetOutputFormats(translators[i], &formats, &formatCount);
        for (int32 j = 0; j < formatCount; j++) {
            if (strcasecmp(formats[j].MIME, "image/png") == 0)
                pngType = formats[j].type;
        }
    }
    delete[] translators;
    if (pngType == 0)
        return B_NO_TRANSLATOR;
    BBitmapStream stream(new BBitmap(bitmap));
    BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if (file.InitCheck() != B_OK)
        return file.InitCheck();
    return roster->Translate(&stream, nullptr, nullptr, &file, pngType);
}

TestWindow::TestWindow(BRect frame)
{
    EnsureApplication();
    fWindow = new BWindow(frame, "widgets test", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                          B_NOT_RESIZABLE);
}

TestWindow::~TestWindow()
{
    if (fWindow->Lock())
        fWindow->Quit();
}

void TestWindow::Add(BView* view)
{
    // Until it is shown the window is locked by its creator, this thread.
    if (fShown)
        fWindow->Lock();
    fWindow->AddChild(view);
    if (fShown)
        fWindow->Unlock();
}

void TestWindow::Flush()
{
    if (!fShown) {
        fShown = true;
        fWindow->Show();
    }
    HeadlessDisplay::Get()->Flush(fWindow);
}

BBitmap* TestWindow::Pixels()
{
    Flush();
    return HeadlessDisplay::Get()->CopyWindowPixels(fWindow);
}

bool TestWindow::MouseDown(BPoint where)
{
    return HeadlessDisplay::Get()->InjectMouseDown(fWindow, where);
}

bool TestWindow::MouseMoved(BPoint where, uint32 buttons)
{
    return HeadlessDisplay::Get()->InjectMouseMoved(fWindow, where, buttons);
}

bool TestWindow::MouseUp(BPoint where)
{
    return HeadlessDisplay::Get()->InjectMouseUp(fWindow, where);
}

bool TestWindow::DropFile(BPoint where, const std::string& path)
{
    return HeadlessDisplay::Get()->InjectFileDrop(fWindow, where, path.c_str());
}

NoticeCounter::NoticeCounter() : BLooper("notice counter")
{
    Run();
}

void NoticeCounter::MessageReceived(BMessage* message)
{
    if (message->what != B_OBSERVER_NOTICE_CHANGE) {
        BLooper::MessageReceived(message);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(sNameLock);
        fLastName = message->GetString("name", "");
    }
    fCount.fetch_add(1);
    fCount.notify_all();
}

void NoticeCounter::AwaitCount(int32 count) const
{
    int32 now;
    while ((now = fCount.load()) < count)
        fCount.wait(now);
}

std::string NoticeCounter::LastName() const
{
    std::lock_guard<std::mutex> guard(sNameLock);
    return fLastName;
}

void NoticeCounter::Stop(NoticeCounter* counter)
{
    if (counter != nullptr && counter->Lock())
        counter->Quit();
}

void AwaitReaders()
{
    while (find_thread("reader") >= 0)
        snooze(500);
}

} // namespace widgets_test
