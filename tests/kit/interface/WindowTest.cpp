#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <AppActivation.h>
#include <Application.h>
#include <Bitmap.h>
#include <CheckBox.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <MessageGeometry.h>
#include <OS.h>
#include <Slider.h>
#include <View.h>

#include "InterfaceTestSupport.h"

namespace {

class TargetView : public BView
{
public:
    TargetView(BRect frame, test::Recorder* recorder)
        : BView(frame, "target", B_FOLLOW_NONE, B_WILL_DRAW), fRecorder(recorder)
    {
    }
    void MessageReceived(BMessage* message) override { fRecorder->Add(message); }
    void MouseDown(BPoint where) override
    {
        // The message being handled is the press itself.
        fRecorder->Add(Window()->CurrentMessage());
        fMouseDownAt = where;
    }
    void KeyDown(const char* bytes, int32 numBytes) override { fKeys.append(bytes, numBytes); }

    test::Recorder* fRecorder;
    BPoint fMouseDownAt;
    std::string fKeys;
};

class WindowBehaviour : public test::WindowTest
{
};

} // namespace

TEST_F(WindowBehaviour, CommandShortcutGoesToItsTargetView)
{
    TargetView* view = new TargetView(BRect(10, 10, 49, 49), &fRecorder);
    fWindow->AddChild(view);
    fWindow->AddShortcut('B', B_COMMAND_KEY, new BMessage('clar'), view);
    EXPECT_TRUE(fWindow->HasShortcut('b', B_COMMAND_KEY));
    Show();

    fDisplay->InjectKey(fWindow, 'b', B_COMMAND_KEY);
    Flush();
    EXPECT_EQ(fRecorder.Messages('clar').size(), 1u);
    EXPECT_EQ(modifiers(), uint32(B_COMMAND_KEY));
    // Without Command the key goes to the focus view instead.
    ASSERT_TRUE(fWindow->Lock());
    view->MakeFocus(true);
    fWindow->Unlock();
    fDisplay->InjectKey(fWindow, 'b', 0);
    Flush();
    EXPECT_EQ(fRecorder.Messages('clar').size(), 1u);
    EXPECT_EQ(view->fKeys, "b");
    EXPECT_EQ(modifiers(), 0u);
}

TEST_F(WindowBehaviour, MouseDownCarriesWhereButtonsModifiersAndClicks)
{
    TargetView* view = new TargetView(BRect(10, 10, 49, 49), &fRecorder);
    fWindow->AddChild(view);
    Show();
    fDisplay->InjectMouseDown(fWindow, BPoint(20, 30), B_PRIMARY_MOUSE_BUTTON, B_OPTION_KEY, 2);
    fDisplay->InjectMouseUp(fWindow, BPoint(20, 30));
    Flush();

    std::vector<BMessage> downs = fRecorder.Messages(B_MOUSE_DOWN);
    ASSERT_EQ(downs.size(), 1u);
    BPoint where;
    EXPECT_EQ(FindPoint(&downs[0], "where", &where), B_OK);
    EXPECT_EQ(where, BPoint(20, 30));
    EXPECT_EQ(downs[0].GetInt32("buttons", 0), int32(B_PRIMARY_MOUSE_BUTTON));
    EXPECT_EQ(downs[0].GetInt32("modifiers", 0), int32(B_OPTION_KEY));
    EXPECT_EQ(downs[0].GetInt32("clicks", 0), 2);
    EXPECT_EQ(view->fMouseDownAt, BPoint(10, 20));
}

TEST_F(WindowBehaviour, TitleSizeAndPositionReachTheDisplay)
{
    int32 surface = BPrivate::HeadlessDisplay::SurfaceOf(fWindow);
    EXPECT_EQ(fDisplay->Info(surface).width, 200);
    EXPECT_FALSE(fDisplay->Info(surface).resizable == false);
    fWindow->SetTitle("Velvane (Volume)");
    fWindow->ResizeTo(399, 249);
    fWindow->MoveTo(50, 60);
    Show();

    EXPECT_TRUE(fDisplay->WaitForFrame(fWindow));
    BPrivate::HeadlessDisplay::SurfaceInfo info = fDisplay->Info(surface);
    EXPECT_EQ(info.title, "Velvane (Volume)");
    EXPECT_EQ(info.width, 400);
    EXPECT_EQ(info.height, 250);
    EXPECT_EQ(info.x, 50);
    EXPECT_TRUE(info.visible);
    EXPECT_STREQ(fWindow->Title(), "Velvane (Volume)");
    EXPECT_EQ(fWindow->ConvertToScreen(BPoint(1, 2)), BPoint(51, 62));
    BBitmap* frame = fDisplay->CopyWindowPixels(fWindow);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Bounds(), BRect(0, 0, 399, 249));
    delete frame;

    BBitmap icon(BRect(0, 0, 15, 15), B_RGBA32);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(fWindow->SetIcon(&icon), B_OK);
    fWindow->Unlock();
    EXPECT_EQ(fDisplay->Info(surface).iconWidth, 16);
}

TEST_F(WindowBehaviour, PresentsExactlyWhatChangedSinceTheLastFrame)
{
    constexpr uint32 kStale = 0xFFFF00FF;
    BView* drawn = new BView(BRect(10, 10, 59, 59), "drawn", B_FOLLOW_NONE, B_WILL_DRAW);
    drawn->SetViewColor(255, 0, 0);
    BView* invalidated =
        new BView(BRect(100, 10, 149, 59), "invalidated", B_FOLLOW_NONE, B_WILL_DRAW);
    invalidated->SetViewColor(0, 255, 0);
    fWindow->AddChild(drawn);
    fWindow->AddChild(invalidated);
    Show();
    // What the display holds is overwritten, so that only what the window presents next
    // differs from it.
    int32 surface = BPrivate::HeadlessDisplay::SurfaceOf(fWindow);
    int32 width = 0;
    int32 height = 0;
    std::vector<uint32> stale = fDisplay->Pixels(surface, &width, &height);
    ASSERT_EQ(width, 200);
    std::fill(stale.begin(), stale.end(), kStale);
    fDisplay->Present(surface, stale.data(), width, height, width * 4);

    ASSERT_TRUE(fWindow->Lock());
    invalidated->SetViewColor(0, 0, 255);
    invalidated->Invalidate();
    // Drawn outside an update, at once: presented within the view.
    drawn->SetHighColor(255, 255, 0);
    drawn->FillRect(BRect(5, 5, 14, 9));
    fWindow->Unlock();
    Flush();

    std::vector<uint32> shown = fDisplay->Pixels(surface, &width, &height);
    ASSERT_EQ(shown.size(), size_t(width) * height);
    int32 wrong = 0;
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++) {
            uint32 expected = kStale;
            if (BRect(100, 10, 149, 59).Contains(BPoint(x, y)))
                expected = 0xFF0000FF;
            else if (BRect(15, 15, 24, 19).Contains(BPoint(x, y)))
                expected = 0xFFFFFF00;
            else if (BRect(10, 10, 59, 59).Contains(BPoint(x, y)))
                expected = 0xFFFF0000; // the view that drew, as far as the window knows
            uint32 pixel = shown[size_t(y) * width + x] | 0xFF000000;
            if (pixel != expected && wrong++ < 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << pixel;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A display takes the changed areas of a frame, cut to the frame; a frame of a new size whole.
TEST(HeadlessPresent, TakesOnlyTheChangedAreasOfAFrameOfTheSameSize)
{
    BPrivate::HeadlessDisplay* display = BPrivate::HeadlessDisplay::Get();
    ASSERT_NE(display, nullptr);
    BPrivate::SurfaceParams params;
    params.width = 8;
    params.height = 6;
    int32 surface = display->CreateSurface(params, nullptr);
    ASSERT_GT(surface, 0);
    std::vector<uint32> before(8 * 6, 1);
    std::vector<uint32> after(8 * 6, 2);
    display->Present(surface, before.data(), 8, 6, 8 * 4);
    display->PresentAreas(surface, after.data(), 8, 6, 8 * 4, {{2, 1, 3, 2}, {6, 4, 5, 5}});
    int32 width = 0;
    int32 height = 0;
    std::vector<uint32> shown = display->Pixels(surface, &width, &height);
    const char* expected = "11111111"
                           "11222111"
                           "11222111"
                           "11111111"
                           "11111122"
                           "11111122";
    ASSERT_EQ(shown.size(), 48u);
    for (int32 i = 0; i < 48; i++)
        EXPECT_EQ(shown[i], uint32(expected[i] - '0')) << i % 8 << ", " << i / 8;

    std::vector<uint32> larger(10 * 7, 3);
    display->PresentAreas(surface, larger.data(), 10, 7, 10 * 4, {});
    shown = display->Pixels(surface, &width, &height);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 7);
    EXPECT_EQ(shown, larger);
    EXPECT_EQ(display->Info(surface).frames, 3);
    display->DestroySurface(surface);
}

TEST(WindowFlags, NotResizableWindowsGetAFixedSurface)
{
    BPrivate::HeadlessDisplay* display = BPrivate::HeadlessDisplay::Get();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(
        uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS | B_QUIT_ON_WINDOW_CLOSE),
        0x180042u);
    BWindow* window = new BWindow(BRect(0, 0, 99, 99), "fixed", B_TITLED_WINDOW_LOOK,
                                  B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    EXPECT_FALSE(display->Info(BPrivate::HeadlessDisplay::SurfaceOf(window)).resizable);
    window->Quit();
}

namespace {

class RefusingWindow : public test::TestWindow
{
public:
    using TestWindow::TestWindow;
    bool QuitRequested() override
    {
        fAsked++;
        return false;
    }
    int fAsked = 0;
};

} // namespace

TEST(WindowClose, ClosingAsksQuitRequested)
{
    BPrivate::HeadlessDisplay* display = BPrivate::HeadlessDisplay::Get();
    ASSERT_NE(display, nullptr);
    test::Recorder recorder;
    RefusingWindow* window = new RefusingWindow(&recorder);
    window->Show();
    display->InjectClose(window);
    ASSERT_TRUE(display->Flush(window));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->fAsked, 1);
    window->Quit();
}

namespace {

bool Near(rgb_color a, rgb_color b)
{
    return std::abs(a.red - b.red) < 8 && std::abs(a.green - b.green) < 8 &&
           std::abs(a.blue - b.blue) < 8;
}

} // namespace

TEST_F(WindowBehaviour, DemoWindowRendersItsControlsAndSavesAPicture)
{
    BMenuBar* bar = new BMenuBar(BRect(0, 0, 0, 0), "");
    BMenu* cc = new BMenu("CC");
    BMenuItem* volume = new BMenuItem("Volume", new BMessage('vol '));
    volume->SetMarked(true);
    cc->AddItem(volume);
    BMenu* more = new BMenu("More");
    more->AddItem(new BMenuItem("Pan", new BMessage('pan ')));
    cc->AddItem(more);
    bar->AddItem(cc);
    fWindow->AddChild(bar);
    bar->ResizeToPreferred();
    BSlider* slider = new BSlider(BRect(10, 40, 38, 190), "fader", NULL, NULL, 0, 127, B_VERTICAL);
    fWindow->AddChild(slider);
    slider->SetValue(127);
    BCheckBox* box = new BCheckBox(BRect(60, 40, 72, 52), "box", NULL, NULL);
    box->SetValue(1);
    fWindow->AddChild(box);
    Show();

    EXPECT_TRUE(Near(Pixel(150, 5), ui_color(B_MENU_BACKGROUND_COLOR)));
    EXPECT_TRUE(Near(Pixel(60, 40), ui_color(B_CONTROL_BORDER_COLOR)));
    EXPECT_TRUE(Near(Pixel(61, 41), ui_color(B_CONTROL_BACKGROUND_COLOR)));
    EXPECT_TRUE(Near(Pixel(65, 48), ui_color(B_CONTROL_MARK_COLOR)));
    ASSERT_TRUE(fWindow->Lock());
    BRect thumb = slider->ConvertToParent(slider->ThumbFrame());
    BRect bar_ = slider->ConvertToParent(slider->BarFrame());
    fWindow->Unlock();
    EXPECT_LT(thumb.top, 60); // value 127: the thumb sits at the top
    EXPECT_TRUE(Near(Pixel(int32(thumb.left) + 3, int32(thumb.top) + 3),
                     ui_color(B_CONTROL_BACKGROUND_COLOR)));
    EXPECT_TRUE(Near(Pixel(int32(bar_.left) + 2, int32(bar_.bottom) - 3),
                     tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_4_TINT)));

    char path[] = "/tmp/velvane-window-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(fDisplay->SavePNG(fWindow, path), B_OK);
    FILE* file = fopen(path, "rb");
    ASSERT_NE(file, nullptr);
    unsigned char signature[4] = {};
    EXPECT_EQ(fread(signature, 1, 4, file), 4u);
    fclose(file);
    unlink(path);
    EXPECT_EQ(signature[1], 'P');
    EXPECT_EQ(signature[2], 'N');
    EXPECT_EQ(signature[3], 'G');

    // The open menu is a surface of its own, with its mark drawn.
    ASSERT_TRUE(fWindow->Lock());
    BRect item = bar->ItemAt(0)->Frame();
    fWindow->Unlock();
    Click(BPoint(item.left + 4, item.top + 4));
    std::vector<int32> popups = fDisplay->Popups(fWindow);
    ASSERT_EQ(popups.size(), 1u);
    ASSERT_TRUE(fWindow->Lock());
    BRect marked = volume->Frame();
    fWindow->Unlock();
    int32 y = int32((marked.top + marked.bottom) / 2);
    uint32 mark = fDisplay->PixelAt(popups[0], int32(marked.left) + 6, y + 2);
    uint32 plain = fDisplay->PixelAt(popups[0], int32(marked.left) + 6, y - 5);
    EXPECT_NE(mark & 0xffffff, plain & 0xffffff);
    EXPECT_EQ(fDisplay->Info(popups[0]).kind, BPrivate::kPopupSurface);
}

TEST(WindowClose, QuitOnWindowCloseAlsoAsksTheApplicationToQuit)
{
    BPrivate::HeadlessDisplay* display = BPrivate::HeadlessDisplay::Get();
    ASSERT_NE(display, nullptr);
    uint32 launchFlags = BApplication::DefaultLaunchFlags();
    BApplication::SetDefaultLaunchFlags(B_MULTIPLE_LAUNCH);
    char signature[96];
    snprintf(signature, sizeof(signature), "application/x-vnd.velvane-interface-test-%d",
             int(getpid()));
    {
        BApplication app(signature);
        BWindow* window = new BWindow(BRect(0, 0, 99, 99), "closing", B_TITLED_WINDOW_LOOK,
                                      B_NORMAL_WINDOW_FEEL, B_QUIT_ON_WINDOW_CLOSE);
        EXPECT_EQ(app.CountQuitLoopers(), 1);
        window->Show();
        BMessenger messenger(window);
        display->InjectClose(window);
        for (int i = 0; i < 1000 && messenger.IsValid(); i++)
            snooze(5000);
        EXPECT_FALSE(messenger.IsValid());
        EXPECT_EQ(app.CountQuitLoopers(), 0);
        EXPECT_NE(app.MessageQueue()->FindMessage(B_QUIT_REQUESTED, 0), nullptr);
    }
    BApplication::SetDefaultLaunchFlags(launchFlags);
}

namespace {

bool WaitUntilFocused(BPrivate::HeadlessDisplay* display, BWindow* window)
{
    int32 surface = BPrivate::HeadlessDisplay::SurfaceOf(window);
    for (int i = 0; i < 500 && !display->Info(surface).focused; i++)
        snooze(10000);
    return display->Info(surface).focused;
}

} // namespace

// A relaunch brings forward the window that had the focus last, not the one opened last,
// and never a hidden one; the window's hook hears of it once.
TEST(WindowActivation, RelaunchActivatesTheMostRecentShownWindow)
{
    BPrivate::HeadlessDisplay* display = BPrivate::HeadlessDisplay::Get();
    ASSERT_NE(display, nullptr);
    test::Recorder recorder;
    auto* first = new test::TestWindow(&recorder);
    auto* second = new test::TestWindow(&recorder);
    auto* hidden = new test::TestWindow(&recorder);
    first->Show();
    second->Show();
    ASSERT_TRUE(display->Flush(second));

    // Nothing had the focus yet: the window shown last is the most recent.
    BPrivate::activate_application();
    ASSERT_TRUE(WaitUntilFocused(display, second));

    display->ActivateSurface(BPrivate::HeadlessDisplay::SurfaceOf(first));
    ASSERT_TRUE(display->Flush(first));
    ASSERT_TRUE(display->Flush(second));
    EXPECT_FALSE(display->Info(BPrivate::HeadlessDisplay::SurfaceOf(second)).focused);
    hidden->Show();
    hidden->Hide();
    ASSERT_TRUE(display->Flush(hidden));

    int32 before = display->Info(BPrivate::HeadlessDisplay::SurfaceOf(first)).activations;
    BPrivate::activate_application();
    ASSERT_TRUE(display->Flush(first));
    EXPECT_EQ(display->Info(BPrivate::HeadlessDisplay::SurfaceOf(first)).activations, before + 1);
    EXPECT_TRUE(display->Info(BPrivate::HeadlessDisplay::SurfaceOf(first)).focused);
    EXPECT_FALSE(display->Info(BPrivate::HeadlessDisplay::SurfaceOf(hidden)).focused);
    ASSERT_TRUE(first->Lock());
    EXPECT_TRUE(first->IsActive());
    first->Unlock();

    for (BWindow* window : {first, second, hidden}) {
        if (window->Lock())
            window->Quit();
    }
}

TEST_F(WindowBehaviour, SizesAreBoundedWhereverTheyComeFrom)
{
    // No screen is larger; beyond it every redraw would cost without limit.
    Show();
    BMessage resized(B_WINDOW_RESIZED);
    resized.AddInt32("width", 100000);
    resized.AddInt32("height", 100000);
    ASSERT_EQ(fWindow->PostMessage(&resized), B_OK);
    fDisplay->Flush(fWindow);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 16383, 16383));
    fWindow->ResizeTo(-5, 1e12);
    EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 0, 16383));
    fWindow->Unlock();
}
