#pragma once

#include <Bitmap.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>

class BView;

inline std::ostream& operator<<(std::ostream& out, const rgb_color& c)
{
    return out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", "
               << int(c.alpha) << ")";
}

namespace widgets_test {

// The application that windows and resources belong to, made once for the process. Its
// loop is not run: windows have threads of their own.
void EnsureApplication();

// A fresh folder, removed with its content afterwards.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

private:
    std::string fPath;
};

rgb_color PixelAt(const BBitmap& bitmap, int32 x, int32 y);
void SetPixel(BBitmap* bitmap, int32 x, int32 y, rgb_color color);
// Every pixel differs from its neighbours, so that a misplaced tile shows.
inline rgb_color Grey(uint8 level)
{
    return rgb_color{level, level, level, 255};
}
rgb_color PatternColor(int32 x, int32 y);
BBitmap* MakePatternBitmap(int32 width, int32 height);
// Squares of block by block pixels, each of its own colour.
BBitmap* MakeBlockBitmap(int32 width, int32 height, int32 block);
// A colour darkened as the background darkens its tiles: black with alpha 64 over it.
rgb_color Darkened(rgb_color color);
// What B_OP_ALPHA with a constant alpha makes of source over destination.
uint8 AlphaMix(uint8 source, uint8 destination, uint32 alpha);
bool NearlyEqual(rgb_color a, rgb_color b, int tolerance = 1);

// Writes bitmap as a PNG file through the translation kit.
status_t WritePNG(const BBitmap* bitmap, const std::string& path);

// A headless window of the given content size, shown, with its views drawn.
class TestWindow
{
public:
    // Views are added before the first Flush(), which shows the window.
    explicit TestWindow(BRect frame);
    ~TestWindow();
    BWindow* Window() const { return fWindow; }
    void Add(BView* view);
    // Waits until the window handled everything posted so far and showed the result.
    void Flush();
    // The window's last frame.
    BBitmap* Pixels();
    bool MouseDown(BPoint where);
    bool MouseMoved(BPoint where, uint32 buttons = 1);
    bool MouseUp(BPoint where);
    bool DropFile(BPoint where, const std::string& path);

private:
    BWindow* fWindow;
    bool fShown = false;
};

// Counts the 'bmch' notices of one view.
class NoticeCounter : public BLooper
{
public:
    NoticeCounter();
    void MessageReceived(BMessage* message) override;
    int32 Count() const { return fCount.load(); }
    // Waits until at least count notices have arrived.
    void AwaitCount(int32 count) const;
    std::string LastName() const;
    // Quits the looper, which deletes it.
    static void Stop(NoticeCounter* counter);

private:
    std::atomic<int32> fCount{0};
    std::string fLastName;
};

// Waits until no thread named "reader" runs any more.
void AwaitReaders();

} // namespace widgets_test
