/*
 * Checks views through what can be observed from outside: pixels on the headless surface, Draw()
 * counts, converted coordinates, and the messages and mouse events that arrive. Most tests build a
 * view tree, show the window, inject input and flush before they look, because drawing and event
 * handling happen on the window's thread. Helper views count their draws, record what reaches them
 * or start a drag. Resizing is checked on views without a window, and one test draws into a bitmap
 * in place of a window.
 */
#include <atomic>
#include <cstdio>
#include <unistd.h>

#include <Bitmap.h>
#include <MessageGeometry.h>
#include <View.h>

#include "InterfaceTestSupport.h"

using test::SameColor;

namespace {

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kGreen = {0, 255, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

// Counts its Draw() calls and remembers the last update rectangle.
class CountingView : public BView
{
public:
    CountingView(BRect frame, uint32 flags = B_WILL_DRAW)
        : BView(frame, "counting", B_FOLLOW_LEFT | B_FOLLOW_TOP, flags)
    {
    }
    void Draw(BRect update) override
    {
        fDraws++;
        fLastUpdate = update;
        // The rectangle reaches far outside the view on every side, so pixels beyond the frame
        // show whether drawing is clipped.
        if (fOverdraw) {
            SetHighColor(kBlue);
            FillRect(BRect(-50, -50, 500, 500));
        }
    }
    // Called for views created with B_DRAW_ON_CHILDREN. The line at y 15 crosses any child that
    // covers that row.
    void DrawAfterChildren(BRect update) override
    {
        SetHighColor(kBlue);
        StrokeLine(BPoint(0, 15), BPoint(Bounds().right, 15));
    }
    // Atomic because the window's thread counts while the test thread reads.
    std::atomic<int> fDraws{0};
    BRect fLastUpdate;
    // Set before the window is shown, so that the first Draw() sees it.
    bool fOverdraw = false;
};

// Records what reaches it, then lets the base class pass it on.
class RecordingView : public BView
{
public:
    RecordingView(BRect frame, test::Recorder* recorder, const char* name = "recording")
        : BView(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fRecorder(recorder)
    {
    }
    void MessageReceived(BMessage* message) override
    {
        // The base class sends an unhandled message further up, so with one recorder shared by
        // view and window the same message is recorded twice.
        fRecorder->Add(message);
        BView::MessageReceived(message);
    }
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag) override
    {
        char event[64];
        // Gives "name:transit", where 0 is entering, 1 is moving inside and 2 is leaving, with
        // "+drag" added while a drag message is carried, as in "target:0+drag".
        snprintf(event, sizeof(event), "%s:%u%s", Name(), transit, drag != nullptr ? "+drag" : "");
        fRecorder->Note(event);
    }

private:
    test::Recorder* fRecorder;
};

class ViewTest : public test::WindowTest
{
};

} // namespace

TEST_F(ViewTest, DrawsViewColoursBackToFrontInsideTheirFrames)
{
    BView* parent = new BView(BRect(10, 10, 109, 59), "parent", B_FOLLOW_NONE, B_WILL_DRAW);
    parent->SetViewColor(kRed);
    BView* child = new BView(BRect(20, 20, 39, 39), "child", B_FOLLOW_NONE, B_WILL_DRAW);
    child->SetViewColor(kGreen);
    parent->AddChild(child);
    CountingView* greedy = new CountingView(BRect(150, 10, 169, 29));
    greedy->fOverdraw = true;
    fWindow->AddChild(parent);
    fWindow->AddChild(greedy);
    Show();

    EXPECT_TRUE(SameColor(Pixel(5, 5), ui_color(B_PANEL_BACKGROUND_COLOR)));
    EXPECT_TRUE(SameColor(Pixel(15, 15), kRed));
    EXPECT_TRUE(SameColor(Pixel(35, 35), kGreen));
    // The child's frame is relative to its parent: 10 + 20 to 10 + 39 puts it at 30 to 49 in the
    // window. Pixel 49 is thus its last and 50 is the parent again.
    EXPECT_TRUE(SameColor(Pixel(49, 49), kGreen));
    EXPECT_TRUE(SameColor(Pixel(50, 50), kRed));
    // A view that fills far beyond itself only reaches its own pixels.
    EXPECT_TRUE(SameColor(Pixel(160, 20), kBlue));
    EXPECT_TRUE(SameColor(Pixel(149, 20), ui_color(B_PANEL_BACKGROUND_COLOR)));
    EXPECT_TRUE(SameColor(Pixel(160, 30), ui_color(B_PANEL_BACKGROUND_COLOR)));
}

TEST_F(ViewTest, TenInvalidatesMakeOneDrawOfTheirUnion)
{
    CountingView* view = new CountingView(BRect(10, 10, 109, 59));
    fWindow->AddChild(view);
    Show();
    int before = view->fDraws;

    // Holding the lock keeps the window's thread from drawing between the calls, so the requests
    // gather into one update.
    ASSERT_TRUE(fWindow->Lock());
    for (int i = 0; i < 9; i++)
        view->Invalidate(BRect(i, i, i + 1, i + 1));
    view->Invalidate(BRect(40, 20, 41, 21));
    fWindow->Unlock();
    Flush();

    EXPECT_EQ(view->fDraws, before + 1);
    // The nine squares reach from (0, 0) to (9, 9) and the tenth ends at (41, 21), which gives
    // this union. Contains() allows a larger update rectangle.
    EXPECT_TRUE(view->fLastUpdate.Contains(BRect(0, 0, 41, 21)));
}

TEST_F(ViewTest, TransparentViewIsNotErasedBeforeDraw)
{
    CountingView* transparent = new CountingView(BRect(10, 10, 29, 29));
    transparent->SetViewColor(B_TRANSPARENT_COLOR);
    CountingView* opaque = new CountingView(BRect(40, 10, 59, 29));
    opaque->SetViewColor(kGreen);
    fWindow->AddChild(transparent);
    fWindow->AddChild(opaque);
    Show();

    ASSERT_TRUE(fWindow->Lock());
    // Both views are painted red outside Draw() and then invalidated. Their Draw() paints nothing
    // here, so the final colour shows whether the background was erased first: the opaque view
    // turns green, the transparent one stays red.
    for (BView* view : {static_cast<BView*>(transparent), static_cast<BView*>(opaque)}) {
        view->SetHighColor(kRed);
        view->FillRect(view->Bounds());
        view->Invalidate();
    }
    fWindow->Unlock();
    Flush();

    EXPECT_TRUE(SameColor(Pixel(15, 15), kRed));
    EXPECT_TRUE(SameColor(Pixel(45, 15), kGreen));
}

TEST_F(ViewTest, DrawAfterChildrenPaintsOverChildren)
{
    CountingView* parent = new CountingView(BRect(0, 0, 99, 49), B_WILL_DRAW | B_DRAW_ON_CHILDREN);
    BView* child = new BView(BRect(10, 10, 29, 29), "child", B_FOLLOW_NONE, B_WILL_DRAW);
    child->SetViewColor(kGreen);
    parent->AddChild(child);
    fWindow->AddChild(parent);
    Show();

    // The child covers rows 10 to 29, so it holds both points. Row 15 has the parent's line on top
    // of it, row 20 does not.
    EXPECT_TRUE(SameColor(Pixel(20, 15), kBlue));
    EXPECT_TRUE(SameColor(Pixel(20, 20), kGreen));
}

TEST_F(ViewTest, UnhandledMessagesGoUpTheViewChain)
{
    RecordingView* parent = new RecordingView(BRect(0, 0, 99, 99), &fRecorder);
    BView* child = new BView(BRect(10, 10, 29, 29), "child", B_FOLLOW_NONE, 0);
    parent->AddChild(child);
    fWindow->AddChild(parent);
    Show();

    ASSERT_TRUE(fWindow->Lock());
    // Addressed to the child, a plain view that does not handle this code, so it travels to the
    // parent.
    fWindow->PostMessage('abcd', child);
    fWindow->Unlock();
    Flush();

    // The parent sees it first, then passes it on to the window.
    EXPECT_EQ(fRecorder.Messages('abcd').size(), 2u);
    EXPECT_EQ(child->NextSibling(), nullptr);
    EXPECT_EQ(fWindow->FindView("child"), child);
    EXPECT_EQ(child->Window(), fWindow);
}

TEST_F(ViewTest, ChildrenFollowTheirResizingModes)
{
    struct Case
    {
        uint32 mode;
        BRect expected;
    };
    // The parent grows by 50 across and 20 down. A fixed edge keeps its place, a right or bottom
    // edge that is followed moves by the full amount (19 + 50 = 69, 19 + 20 = 39), and a centred
    // view moves by half (10 + 25 = 35, 10 + 10 = 20).
    const Case cases[] = {
        {B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 19, 19)},
        {B_FOLLOW_NONE, BRect(10, 10, 19, 19)},
        {B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 69, 19)},
        {B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(60, 30, 69, 39)},
        {B_FOLLOW_ALL, BRect(10, 10, 69, 39)},
        {B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(35, 20, 44, 29)},
    };
    EXPECT_EQ(uint32(B_FOLLOW_LEFT | B_FOLLOW_TOP), 0x1212u);
    EXPECT_EQ(uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP), 0x1214u);
    EXPECT_EQ(uint32(B_FOLLOW_ALL), 0x1234u);
    for (const Case& c : cases) {
        // Neither view is in a window, so the layout is worked out without one. The parent deletes
        // its child when it leaves scope at the end of each round.
        BView parent(BRect(0, 0, 99, 99), "parent", B_FOLLOW_NONE, 0);
        BView* child = new BView(BRect(10, 10, 19, 19), "child", c.mode, 0);
        parent.AddChild(child);
        parent.ResizeBy(50, 20);
        EXPECT_EQ(child->Frame(), c.expected) << std::hex << c.mode;
    }
}

TEST_F(ViewTest, ConvertsThroughTheWindowToTheScreen)
{
    BView* outer = new BView(BRect(10, 20, 99, 99), "outer", B_FOLLOW_NONE, 0);
    BView* inner = new BView(BRect(5, 5, 30, 30), "inner", B_FOLLOW_NONE, 0);
    outer->AddChild(inner);
    fWindow->AddChild(outer);

    // Each level adds its origin: 1 + 5 + 10 + 100 = 116 across and 1 + 5 + 20 + 100 = 126 down,
    // with the window at (100, 100).
    EXPECT_EQ(inner->ConvertToScreen(BPoint(1, 1)), BPoint(116, 126));
    EXPECT_EQ(inner->ConvertFromScreen(BPoint(116, 126)), BPoint(1, 1));
    EXPECT_EQ(inner->ConvertToParent(BPoint(0, 0)), BPoint(5, 5));
    EXPECT_EQ(inner->ConvertToScreen(inner->Bounds()), BRect(115, 125, 140, 150));
    // The window takes off its own origin alone, so the views' offsets remain in the result.
    EXPECT_EQ(fWindow->ConvertFromScreen(BPoint(116, 126)), BPoint(16, 26));
}

TEST_F(ViewTest, MouseMovesReportEnterInsideAndExit)
{
    fWindow->AddChild(new RecordingView(BRect(10, 10, 49, 49), &fRecorder, "a"));
    Show();
    // The view spans 10 to 49. The first point lies outside and reports nothing; the others enter,
    // move inside and leave.
    for (BPoint where : {BPoint(5, 5), BPoint(20, 20), BPoint(30, 30), BPoint(60, 60)})
        fDisplay->InjectMouseMoved(fWindow, where);
    Flush();

    std::vector<std::string> expected = {"a:0", "a:1", "a:2"};
    EXPECT_EQ(fRecorder.Events(), expected);
}

namespace {

// Starts a drag of 'drag' with a red image once the pointer moves while pressed.
class DragSource : public BView
{
public:
    explicit DragSource(BRect frame) : BView(frame, "source", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void MouseDown(BPoint where) override
    {
        // The mask can be set only while a mouse-down is being handled, so the result is kept for
        // the test to check later.
        fMaskStatus = SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
        fTracking = true;
    }
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag) override
    {
        // Moves before a press are ignored, and fDragged makes later moves of the same press start
        // no second drag.
        if (!fTracking || fDragged)
            return;
        fDragged = true;
        BBitmap* image = new BBitmap(BRect(0, 0, 7, 7), B_RGBA32);
        uint32* bits = static_cast<uint32*>(image->Bits());
        for (int32 i = 0; i < 64; i++)
            bits[i] = 0xffff0000;
        BMessage message('drag');
        message.AddInt32("n", 7);
        // DragMessage() takes over the bitmap, so it is not deleted here, while the message is a
        // local that ends with this method. The point (2, 2) is where the pointer holds the 8 by 8
        // image.
        DragMessage(&message, image, B_OP_COPY, BPoint(2, 2), NULL);
    }
    void MouseUp(BPoint where) override { fTracking = false; }

    status_t fMaskStatus = B_NO_INIT;
    bool fTracking = false;
    bool fDragged = false;
};

} // namespace

TEST_F(ViewTest, DragMessageIsDroppedOnTheViewUnderThePointer)
{
    DragSource* source = new DragSource(BRect(10, 10, 49, 49));
    fWindow->AddChild(source);
    fWindow->AddChild(new RecordingView(BRect(100, 10, 149, 49), &fRecorder, "target"));
    Show();

    fDisplay->InjectMouseDown(fWindow, BPoint(15, 15), B_PRIMARY_MOUSE_BUTTON);
    // The first move with the button down starts the drag, while the pointer is still over the
    // source.
    fDisplay->InjectMouseMoved(fWindow, BPoint(20, 20), B_PRIMARY_MOUSE_BUTTON);
    fDisplay->InjectMouseMoved(fWindow, BPoint(120, 30), B_PRIMARY_MOUSE_BUTTON);
    fDisplay->InjectMouseMoved(fWindow, BPoint(125, 35), B_PRIMARY_MOUSE_BUTTON);
    Flush();
    EXPECT_EQ(source->fMaskStatus, B_OK);
    // The image follows the pointer, held at its grab point.
    EXPECT_TRUE(SameColor(Pixel(123, 33), kRed));
    // With the pointer at (125, 35) and the grab point at (2, 2), the image covers 123 to 130
    // across and 33 to 40 down. The two pixels are opposite corners.
    EXPECT_TRUE(SameColor(Pixel(130, 40), kRed));

    // Out of the target and back in.
    fDisplay->InjectMouseMoved(fWindow, BPoint(170, 80), B_PRIMARY_MOUSE_BUTTON);
    fDisplay->InjectMouseMoved(fWindow, BPoint(125, 35), B_PRIMARY_MOUSE_BUTTON);
    fDisplay->InjectMouseUp(fWindow, BPoint(125, 35), 0);
    Flush();

    std::vector<std::string> expected = {"target:0+drag", "target:1+drag", "target:2+drag",
                                         "target:0+drag"};
    std::vector<std::string> events = fRecorder.Events();
    // Later events are cut off and not compared. Taking the smaller size keeps a short list short,
    // so missing events fail the comparison instead of being filled with empty strings.
    events.resize(std::min(events.size(), expected.size()));
    EXPECT_EQ(events, expected);
    std::vector<BMessage> drops = fRecorder.Messages('drag');
    ASSERT_EQ(drops.size(), 2u); // the target, then the window behind it
    EXPECT_TRUE(drops[0].WasDropped());
    EXPECT_EQ(drops[0].GetInt32("n", 0), 7);
    BPoint offset;
    // The drop point is in screen coordinates: (125, 35) plus the window's origin (100, 100). The
    // offset is the grab point inside the image.
    EXPECT_EQ(drops[0].DropPoint(&offset), BPoint(225, 135));
    EXPECT_EQ(offset, BPoint(2, 2));
    // The dragged image must be gone from the surface once the drop is done.
    EXPECT_FALSE(SameColor(Pixel(123, 33), kRed));
}

TEST_F(ViewTest, SetMouseEventMaskFailsOutsideAMouseDown)
{
    // Two ways to be outside a mouse-down: a view with no window, and one in a window where no
    // button was pressed.
    BView detached(BRect(0, 0, 9, 9), "detached", B_FOLLOW_NONE, 0);
    EXPECT_EQ(detached.SetMouseEventMask(B_POINTER_EVENTS), B_ERROR);
    BView* attached = new BView(BRect(0, 0, 9, 9), "attached", B_FOLLOW_NONE, 0);
    fWindow->AddChild(attached);
    EXPECT_EQ(attached->SetMouseEventMask(B_POINTER_EVENTS), B_ERROR);
}

TEST_F(ViewTest, FileDropReachesTheViewUnderThePointerAsRefs)
{
    char path[] = "/tmp/velvane-drop-XXXXXX";
    // The file has to exist for the drop to resolve to a ref, but its descriptor is not needed.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    BView* child = new BView(BRect(10, 10, 29, 29), "child", B_FOLLOW_NONE, 0);
    RecordingView* background = new RecordingView(BRect(0, 0, 199, 99), &fRecorder);
    background->AddChild(child);
    fWindow->AddChild(background);
    Show();

    fDisplay->InjectFileDrop(fWindow, BPoint(15, 15), path);
    Flush();
    // Removed after the flush, since the file must still be there when the window's thread handles
    // the drop.
    unlink(path);

    // A file whose folder is gone is reported and delivers nothing.
    fDisplay->InjectFileDrop(fWindow, BPoint(15, 15), "/nonexistent-velvane-folder/x.png");
    Flush();

    std::vector<BMessage> drops = fRecorder.Messages(B_SIMPLE_DATA);
    // The count also covers the second drop: had it delivered anything, there would be more than
    // two.
    ASSERT_EQ(drops.size(), 2u); // the background, then the window behind it
    EXPECT_TRUE(drops[0].WasDropped());
    entry_ref ref;
    ASSERT_EQ(drops[0].FindRef("refs", &ref), B_OK);
    char found[256];
    ASSERT_EQ(ref.get_path(found, sizeof(found)), B_OK);
    EXPECT_STREQ(found, path);
}

namespace {

// Reports its own destruction through a flag owned by the caller, which can be read after the view
// is gone and must outlive it.
class DeletionView : public BView
{
public:
    DeletionView(BRect frame, bool* deleted)
        : BView(frame, "offscreen", B_FOLLOW_NONE, 0), fDeleted(deleted)
    {
    }
    ~DeletionView() override { *fDeleted = true; }
    void AttachedToWindow() override { fAttached = true; }
    bool* fDeleted;
    bool fAttached = false;
};

} // namespace

TEST(BitmapViewTest, ViewsOfABitmapDrawIntoItAndDieWithIt)
{
    bool deleted = false;
    // The last argument makes the bitmap accept child views. It then needs locking like a window
    // while they are added and drawn with.
    BBitmap* bitmap = new BBitmap(BRect(0, 0, 9, 9), B_RGBA32, true);
    DeletionView* view = new DeletionView(bitmap->Bounds(), &deleted);
    ASSERT_TRUE(bitmap->Lock());
    bitmap->AddChild(view);
    EXPECT_TRUE(view->fAttached);
    EXPECT_EQ(bitmap->CountChildren(), 1);
    EXPECT_EQ(bitmap->ChildAt(0), view);
    EXPECT_EQ(bitmap->FindView("offscreen"), view);
    view->SetHighColor(kRed);
    view->FillRect(BRect(2, 2, 3, 3));
    // The colour set between push and pop must be undone, leaving the red from before.
    view->PushState();
    view->SetHighColor(kGreen);
    view->PopState();
    EXPECT_TRUE(SameColor(view->HighColor(), kRed));
    // Waits until the drawing has landed in the bitmap, which is read directly below.
    view->Sync();
    bitmap->Unlock();
    const uint32* bits = static_cast<const uint32*>(bitmap->Bits());
    // Rows may be padded, so pixels are addressed by the row length in 4-byte units and not by the
    // width.
    int32 stride = bitmap->BytesPerRow() / 4;
    EXPECT_EQ(bits[2 * stride + 2] & 0xffffff, 0xff0000u);
    EXPECT_NE(bits[5 * stride + 5] & 0xffffff, 0xff0000u);
    // Deleting the bitmap deletes its views, so the test must not delete the view itself.
    delete bitmap;
    EXPECT_TRUE(deleted);

    BBitmap plain(BRect(0, 0, 9, 9), B_RGBA32);
    BView refused(BRect(0, 0, 9, 9), "refused", B_FOLLOW_NONE, 0);
    // A bitmap created without view support does not adopt the child, so the view on the stack
    // keeps its single owner.
    plain.AddChild(&refused);
    EXPECT_EQ(plain.CountChildren(), 0);
}

TEST_F(ViewTest, DragEndsOnAnotherWindowOfTheProcess)
{
    fWindow->AddChild(new DragSource(BRect(10, 10, 49, 49)));
    Show();
    test::Recorder otherRecorder;
    // This window lies to the right of the first, from x 400 to 599, and the first ends at 299.
    test::TestWindow* other = new test::TestWindow(&otherRecorder, BRect(400, 100, 599, 299));
    other->AddChild(new RecordingView(BRect(10, 10, 59, 59), &otherRecorder, "target"));
    other->Show();

    fDisplay->InjectMouseDown(fWindow, BPoint(15, 15), B_PRIMARY_MOUSE_BUTTON);
    fDisplay->InjectMouseMoved(fWindow, BPoint(20, 20), B_PRIMARY_MOUSE_BUTTON);
    // The source window keeps the pointer while the button is down, outside it too.
    fDisplay->InjectMouseMoved(fWindow, BPoint(320, 20), B_PRIMARY_MOUSE_BUTTON);
    // On the screen this is (420, 120), which is (20, 20) in the other window and so inside its
    // target view.
    fDisplay->InjectMouseUp(fWindow, BPoint(320, 20), 0);
    Flush();
    // Each window has its own thread. The source is flushed first, as its handling of the release
    // sends the drop to the other.
    ASSERT_TRUE(fDisplay->Flush(other));

    std::vector<BMessage> drops = otherRecorder.Messages('drag');
    ASSERT_FALSE(drops.empty());
    EXPECT_TRUE(drops[0].WasDropped());
    EXPECT_EQ(drops[0].DropPoint(), BPoint(420, 120));
    EXPECT_EQ(drops[0].GetInt32("n", 0), 7);
    EXPECT_TRUE(fRecorder.Messages('drag').empty());
    ASSERT_TRUE(other->Lock());
    // The fixture knows nothing of this window, so the test quits it, before the local recorder it
    // writes to goes out of scope.
    other->Quit();
}
