/*
 * Runs a real window on the headless display and lets a test see what reached it. Injected input
 * is handled on the window's thread, which writes into a Recorder; the test thread waits with
 * Flush() and then reads copies back. A test adds its views after SetUp(), calls Show(), injects,
 * flushes and then checks messages, events or pixels.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Message.h>
#include <Window.h>
#include <headless/HeadlessDisplay.h>

namespace test {

// Messages seen by a window or view, recorded on the window's thread.
class Recorder
{
public:
    void Add(const BMessage* message)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fMessages.push_back(*message);
    }
    void Note(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fEvents.push_back(event);
    }
    // Returns copies in arrival order, so the caller can examine them after the lock is released.
    std::vector<BMessage> Messages(uint32 what) const
    {
        std::lock_guard<std::mutex> lock(fLock);
        std::vector<BMessage> found;
        for (const BMessage& message : fMessages) {
            if (message.what == what)
                found.push_back(message);
        }
        return found;
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fEvents;
    }

private:
    // Guards both lists; mutable so that the const readers can take it too.
    mutable std::mutex fLock;
    std::vector<BMessage> fMessages;
    std::vector<std::string> fEvents;
};

class TestWindow : public BWindow
{
public:
    explicit TestWindow(Recorder* recorder, BRect frame = BRect(100, 100, 299, 299))
        : BWindow(frame, "test", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  B_ASYNCHRONOUS_CONTROLS),
          fRecorder(recorder)
    {
    }

    void MessageReceived(BMessage* message) override
    {
        // Recorded before the base class acts on it. A view sharing this recorder and passing a
        // message on leaves two entries, its own first.
        fRecorder->Add(message);
        BWindow::MessageReceived(message);
    }
    void MenusBeginning() override { fRecorder->Note("MenusBeginning"); }
    void MenusEnded() override { fRecorder->Note("MenusEnded"); }

private:
    Recorder* fRecorder;
};

// A window on the headless display, shown at the end of SetUp by Show(); subclasses add
// views to it first.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fDisplay = BPrivate::HeadlessDisplay::Get();
        ASSERT_NE(fDisplay, nullptr);
        fWindow = new TestWindow(&fRecorder);
    }
    void TearDown() override
    {
        // Quit() needs the lock and destroys the window, so no Unlock() follows. The pointer is
        // null when SetUp() stopped at its assertion.
        if (fWindow != nullptr && fWindow->Lock())
            fWindow->Quit();
    }

    void Show()
    {
        fWindow->Show();
        ASSERT_TRUE(fDisplay->Flush(fWindow));
    }
    void Flush() { ASSERT_TRUE(fDisplay->Flush(fWindow)); }
    void Click(BPoint where, uint32 mods = 0)
    {
        fDisplay->InjectMouseDown(fWindow, where, B_PRIMARY_MOUSE_BUTTON, mods);
        fDisplay->InjectMouseUp(fWindow, where, 0, mods);
        Flush();
    }
    rgb_color Pixel(int32 x, int32 y) const
    {
        // The value is laid out as 0xAARRGGBB: 0xffff0000 gives red 255, green 0, blue 0, and the
        // alpha is dropped.
        uint32 argb = fDisplay->PixelAt(BPrivate::HeadlessDisplay::SurfaceOf(fWindow), x, y);
        return make_color((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff);
    }

    BPrivate::HeadlessDisplay* fDisplay = nullptr;
    Recorder fRecorder;
    TestWindow* fWindow = nullptr;
};

inline bool SameColor(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace test
