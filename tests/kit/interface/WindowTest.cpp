#include <Bitmap.h>
#include <MessageGeometry.h>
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
