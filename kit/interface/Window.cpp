/*
 * Runs a window: messages of its looper become calls of the views' hooks, the views paint into one
 * bitmap, and that bitmap goes to a display surface. Input, moves and resizes enter through
 * DispatchMessage(), which picks the view under the pointer or the focused one and then has
 * _UpdateSoon() arrange a frame. Invalidated areas collect in fDirty and fDirtyAreas until
 * _UpdateNow() draws them; what has been painted collects in fChangedAreas or fChangedWhole until
 * _Present() sends it out. Pointers to views, such as fFocus and fCapture, are not owned;
 * _ViewRemoved() clears them.
 */
#include "Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <AppActivation.h>
#include <AppFileInfo.h>
#include <Application.h>
#include <Bitmap.h>
#include <Display.h>
#include <DisplayScale.h>
#include <EntryRef.h>
#include <File.h>
#include <FrameClock.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <MenuTracker.h>
#include <Message.h>
#include <MessageGeometry.h>
#include <Messenger.h>
#include <Painter.h>
#include <PopupListener.h>
#include <WindowCore.h>

namespace {

// Private messages of the window to itself.
enum : uint32
{
    // Its handler only resets flags; the drawing follows at the end of DispatchMessage().
    kMsgUpdate = '_UPD',
    // Carries a semaphore, released once the window has caught up with its queue and drawn.
    kMsgSync = '_SYN',
    kMsgFileDrop = BPrivate::kMsgWindowFileDrop,
    // Sent by the _Drop() of another window. It carries a plain pointer to the dragged message, so
    // it has a meaning only within one process.
    kMsgForeignDrop = '_DRG',
};

// Other modifier bits are masked off with this before shortcuts are stored or compared.
constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY;

// No screen is wider or higher than this; a size beyond it (from a program's arithmetic or
// a forged resize) would only make every redraw of the window cost without limit.
constexpr float kMaxWindowSide = 16384;

// The result lies in 0 to 16383; a NaN fails the comparison and becomes 0 too. A BRect includes
// both of its edges, so a width of 16383 spans 16384 units.
float bounded_side(float size)
{
    return size >= 0 ? std::min(size, kMaxWindowSide - 1) : 0;
}

// An invalid rectangle stands for "nothing" and must not add its corners to the result. This lets
// a default BRect serve as the empty start value of fDirty.
BRect Union(BRect a, BRect b)
{
    if (!a.IsValid())
        return b;
    if (!b.IsValid())
        return a;
    return a | b;
}

} // namespace

using BPrivate::Display;

namespace {

// The areas of a frame (in the kit's units) as whole pixels of the display, inside the frame.
std::vector<BPrivate::DisplayArea> display_areas(const std::vector<BRect>& rects,
                                                 const BBitmap* frame, int32 scale)
{
    BRect bounds = frame->Bounds();
    std::vector<BPrivate::DisplayArea> areas;
    for (const BRect& rect : rects) {
        // Rounds outwards, so that a partly covered unit counts. At scale 2, a rectangle from 10.5
        // to 20.2 covers units 10 to 21, which gives x 20 and a width of 12 * 2 = 24 pixels.
        int32 left = std::max<int32>(0, int32(std::floor(rect.left)));
        int32 top = std::max<int32>(0, int32(std::floor(rect.top)));
        int32 right = std::min<int32>(bounds.IntegerWidth(), int32(std::ceil(rect.right)));
        int32 bottom = std::min<int32>(bounds.IntegerHeight(), int32(std::ceil(rect.bottom)));
        // A rectangle wholly outside the frame ends up with its edges crossed and is left out.
        if (left <= right && top <= bottom)
            areas.push_back({left * scale, top * scale, (right - left + 1) * scale,
                             (bottom - top + 1) * scale});
    }
    return areas;
}

// Frames are drawn at the display's scale; one of fewer pixels per unit is shown enlarged.
// With `changed`, only those areas differ from the last frame presented on the surface.
void present_scaled(int32 surface, const BBitmap* frame,
                    const std::vector<BRect>* changed = nullptr)
{
    // A frame drawn at 1 on a display of scale 2 gives 2 and is enlarged below; one drawn at the
    // display's scale gives 1 and its bits go out as they are.
    int32 scale = Display::Default()->Scale() / frame->_DeviceScale();
    const uint32* pixels = static_cast<const uint32*>(frame->Bits());
    int32 width = frame->PixelWidth();
    int32 height = frame->PixelHeight();
    int32 bytesPerRow = frame->BytesPerRow();
    // Declared out here because pixels may point into it until the display call at the end.
    std::vector<uint32> enlarged;
    if (scale != 1) {
        BPrivate::DisplayScale::Enlarge(pixels, width, height, bytesPerRow, scale, &enlarged);
        pixels = enlarged.data();
        width *= scale;
        height *= scale;
        bytesPerRow = width * 4;
    }
    // The areas are in units, not in pixels of the frame, so they need the full factor: the
    // enlargement times the frame's own scale.
    if (changed == nullptr)
        Display::Default()->Present(surface, pixels, width, height, bytesPerRow);
    else
        Display::Default()->PresentAreas(
            surface, pixels, width, height, bytesPerRow,
            display_areas(*changed, frame, scale * frame->_DeviceScale()));
}

} // namespace

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
    : BLooper(title)
{
    _Init(frame, title, look, feel, flags, workspace);
}

// Translates the older window type into a look and a feel. Types not listed keep the titled look
// and the normal feel.
BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title)
{
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    switch (type) {
    case B_DOCUMENT_WINDOW:
        look = B_DOCUMENT_WINDOW_LOOK;
        break;
    case B_MODAL_WINDOW:
        look = B_MODAL_WINDOW_LOOK;
        feel = B_MODAL_APP_WINDOW_FEEL;
        break;
    case B_BORDERED_WINDOW:
        look = B_BORDERED_WINDOW_LOOK;
        break;
    case B_FLOATING_WINDOW:
        look = B_FLOATING_WINDOW_LOOK;
        feel = B_FLOATING_APP_WINDOW_FEEL;
        break;
    default:
        break;
    }
    _Init(frame, title, look, feel, flags, workspace);
}

// The order matters: the core exists before the surface that reports to it, and the bitmap before
// the surface that takes its pixel size from it. The looper's thread is not started here but by
// the first Show().
void BWindow::_Init(BRect frame, const char* title, window_look look, window_feel feel,
                    uint32 flags, uint32 workspace)
{
    fCore = new BPrivate::WindowCore(this);
    fTitle = title != nullptr ? title : "";
    fLook = look;
    fFeel = feel;
    fFlags = flags;
    fWorkspaces = workspace;
    fFrame = frame;
    fCore->SetOrigin(frame.LeftTop());
    // The last argument tells the core whether the window is showing; Show(), Hide() and
    // _ResizeFrame() keep it up to date.
    fCore->SetSize(frame.Width(), frame.Height(), false);
    BPrivate::RegisterWindowCore(fCore);
    BPrivate::set_activation_hook(BPrivate::ActivateRecentWindow);
    fFrameBitmap = BBitmap::_CreateScaled(Bounds(), B_RGB32, false, Display::Default()->Scale());
    // With no flags set, the top view gets no Draw() call; it carries the children and the
    // background colour.
    fTopView = new BView(Bounds(), "_top_view_", B_FOLLOW_ALL, 0);
    fTopView->_SetHost(this, nullptr);

    BPrivate::SurfaceParams params;
    params.kind = BPrivate::kWindowSurface;
    params.title = fTitle.String();
    int32 scale = Display::Default()->Scale();
    // The frame is in units and the surface in pixels: a left edge of 100 becomes 200 at scale 2.
    // The bitmap's size below is in pixels already.
    params.x = int32(frame.left) * scale;
    params.y = int32(frame.top) * scale;
    params.width = fFrameBitmap->PixelWidth();
    params.height = fFrameBitmap->PixelHeight();
    params.resizable = (flags & B_NOT_RESIZABLE) == 0;
    fSurface = Display::Default()->CreateSurface(params, fCore);
    _UseApplicationIcon();
    // From here on the application asks this window before it quits; Quit() or the destructor
    // takes it off the list.
    if (be_app != nullptr && static_cast<BLooper*>(be_app) != this)
        be_app->RegisterQuitLooper(this);
}

// A window shows its application's icon, as the desktop's task bars and switchers expect;
// an application without one keeps the display's default.
void BWindow::_UseApplicationIcon()
{
    app_info info;
    if (be_app == nullptr || be_app->GetAppInfo(&info) != B_OK)
        return;
    BFile executable(&info.ref, B_READ_ONLY);
    BAppFileInfo appInfo(&executable);
    // 0 to 31 inclusive is 32 by 32 pixels. SetIcon() converts the colour space.
    BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
    if (appInfo.GetIcon(&icon, B_LARGE_ICON) == B_OK)
        SetIcon(&icon);
}

// Popups go before the window's surface, which they name as their owner, and the surfaces go
// before the listeners they report to. The core is deleted last, after everything that may still
// reach it through the window.
BWindow::~BWindow()
{
    delete fTracker;
    fTracker = nullptr;
    // _ClosePopup() erases the entry, which would invalidate a running iterator, so the first one
    // is taken until none is left.
    while (!fPopups.empty())
        _ClosePopup(fPopups.begin()->first);
    if (fSurface >= 0)
        Display::Default()->DestroySurface(fSurface);
    // _Present() takes a negative surface as "nowhere to show" and returns early.
    fSurface = -1;
    // Quit() has done this already for a window that was quit; this is for one deleted without it.
    if (be_app != nullptr)
        be_app->UnregisterQuitLooper(this);
    BPrivate::UnregisterWindowCore(fCore);
    // Each child leaves the tree before it is deleted, so it is still a complete object while it
    // is being detached. The top view and the frame bitmap still exist at this point.
    while (fTopView->CountChildren() > 0) {
        BView* child = fTopView->ChildAt(fTopView->CountChildren() - 1);
        fTopView->RemoveChild(child);
        delete child;
    }
    fTopView->_SetHost(nullptr, nullptr);
    delete fTopView;
    delete fDragMessage;
    delete fDragImage;
    for (Shortcut& shortcut : fShortcuts)
        delete shortcut.message;
    delete fFrameBitmap;
    delete fCore;
}

// #pragma mark - hooks

void BWindow::MenusBeginning() {}
void BWindow::MenusEnded() {}
void BWindow::WindowActivated(bool active) {}
void BWindow::FrameMoved(BPoint newPosition) {}
void BWindow::FrameResized(float newWidth, float newHeight) {}
void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}
// Returning false from an override keeps the window open when the user closes it.
bool BWindow::QuitRequested()
{
    return true;
}

// The surface is hidden before the loop stops, so the window disappears at once even if deleting
// its views takes a while.
void BWindow::Quit()
{
    if (fTracker != nullptr)
        fTracker->Stop();
    if (fSurface >= 0)
        Display::Default()->SetVisible(fSurface, false);
    // A quitting window is no longer one the application must ask; leaving the list here,
    // before the loop stops, means nobody who sees the window gone still finds it there.
    // Leaving it on its own thread hands that thread to the application, which joins it
    // before Run() returns: the views are still being deleted after this.
    if (be_app != nullptr)
        be_app->UnregisterQuitLooper(this);
    BLooper::Quit();
}

// An active menu tracker sees mouse buttons, moves and pressed keys first and swallows those for
// which it returns true. Wheel and key-up messages are dropped while it tracks, so the views never
// see half of a menu's input.
void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    BPoint where;
    // Window coordinates for the mouse messages, but the new screen position of the window for
    // B_WINDOW_MOVED.
    FindPoint(message, "where", &where);
    bool tracking = fTracker != nullptr && fTracker->IsTracking();
    switch (message->what) {
    case B_MOUSE_DOWN:
        if (!(tracking && fTracker->MouseDown(where)))
            _MouseDown(message, where);
        break;
    case B_MOUSE_UP:
        if (!(tracking && fTracker->MouseUp(where)))
            _MouseUp(message, where);
        break;
    case B_MOUSE_MOVED:
        if (!(tracking && fTracker->MouseMoved(where)))
            _MouseMoved(message, where);
        break;
    case B_MOUSE_WHEEL_CHANGED:
        if (!tracking)
            _MouseWheel(message, where);
        break;
    case B_KEY_DOWN:
        if (!(tracking && fTracker->KeyDown(message->GetInt32("be:key", 0))))
            _KeyDown(message);
        break;
    case B_KEY_UP:
        if (!tracking)
            _KeyUp(message);
        break;
    case B_MODIFIERS_CHANGED:
        break;
    case B_WINDOW_ACTIVATED: {
        // Activate() may have told the hooks already.
        bool active = message->GetBool("active", true);
        if (active != fActive) {
            fActive = active;
            WindowActivated(fActive);
            _ViewsActivated(fTopView, fActive);
        }
        break;
    }
    // The surface has moved already, so only the frame and the hook follow; MoveTo() is the way
    // that also tells the display.
    case B_WINDOW_MOVED:
        fFrame.OffsetTo(where);
        FrameMoved(where);
        break;
    // _ResizeFrame() and not ResizeTo(), which would ask the display for a size it has just
    // reported.
    case B_WINDOW_RESIZED:
        _ResizeFrame(message->GetInt32("width", int32(fFrame.Width())),
                     message->GetInt32("height", int32(fFrame.Height())));
        break;
    // Only a request meant for the window closes it; one addressed to another handler goes the
    // looper's usual way.
    case B_QUIT_REQUESTED:
        if (handler == this || handler == nullptr)
            _CloseRequested();
        else
            BLooper::DispatchMessage(message, handler);
        break;
    case BPrivate::kMsgActivateWindow:
        Activate(true);
        break;
    // Both the frame timer and _FramePainted() send this message, so both flags are cleared.
    // Nothing is drawn here, as _UpdateSoon() runs after the switch.
    case kMsgUpdate:
        fUpdatePending = false;
        fFrameTimerArmed = false;
        break;
    case kMsgSync: {
        // Messages that arrived meanwhile (invocations, replies) are handled first.
        int32 rounds = message->GetInt32("rounds", 0);
        // The message goes to the back of the queue while others wait, at most 100 times: a window
        // that keeps posting to itself must not block the waiting thread for ever.
        if (IsMessageWaiting() && rounds < 100) {
            message->ReplaceInt32("rounds", rounds + 1);
            PostMessage(message);
            break;
        }
        // Drawn without regard to the frame rate, since a thread is waiting for the result.
        _UpdateNow();
        release_sem(message->GetInt32("sem", -1));
        break;
    }
    case kMsgFileDrop:
        _FileDropped(message);
        break;
    case kMsgForeignDrop:
        _ForeignDrop(message);
        break;
    default:
        BLooper::DispatchMessage(message, handler);
        break;
    }
    // Quit() may have run inside the switch; the surface is hidden then and a frame would be
    // wasted.
    if (!IsQuitting())
        _UpdateSoon();
}

// At most one frame per refresh of the screen: changes that come faster (a fader following
// a dense controller stream) are drawn together, in the frame after the last one.
void BWindow::_UpdateSoon()
{
    if (!fDirty.IsValid() && !fFramePainted)
        return;
    // With an interval of, say, 16 ms and the last frame at 100 ms, a change at 105 sets the timer
    // for 116. Changes at 108 and 112 find it armed and join the same frame. After a pause the
    // time is past due and the change is drawn at once.
    bigtime_t due = fLastPresent + BPrivate::FrameClock::kFrameInterval;
    if (system_time() >= due) {
        _UpdateNow();
        return;
    }
    if (fFrameTimerArmed)
        return;
    fFrameTimerArmed = true;
    BPrivate::FrameClock::Default().Schedule(BMessenger(this), kMsgUpdate, due);
}

// A parent hears of it before its children. The loop runs over a copy, because a hook that adds or
// removes a view changes fChildren and would invalidate the iterators.
void BWindow::_ViewsActivated(BView* view, bool active)
{
    view->WindowActivated(active);
    std::vector<BView*> children = view->fChildren;
    for (BView* child : children)
        _ViewsActivated(child, active);
}

void BWindow::_CloseRequested()
{
    if (!QuitRequested())
        return;
    // The request is posted, not called, so that the application handles it in its own thread
    // while this window goes on quitting.
    if ((fFlags & B_QUIT_ON_WINDOW_CLOSE) != 0 && be_app != nullptr)
        be_app->PostMessage(B_QUIT_REQUESTED);
    Quit();
}

// #pragma mark - showing

void BWindow::Show()
{
    // Show() and Hide() nest, and only the steps between 0 and 1 change the screen. After Show(),
    // Hide(), Hide() the level is -1, so it takes two more Show() calls to bring the window back.
    if (++fShowLevel == 1) {
        fCore->SetSize(fFrame.Width(), fFrame.Height(), true);
        BPrivate::NoteWindowActivated(fCore);
        Display::Default()->SetVisible(fSurface, true);
        fTopView->Invalidate();
        // Drawn right here, because before the first Show() no loop is running that could do it.
        _UpdateNow();
    }
    // The thread is started once only, however often the window is hidden and shown again.
    if (!fStarted) {
        fStarted = true;
        Run();
    }
}

void BWindow::Hide()
{
    if (--fShowLevel == 0) {
        fCore->SetSize(fFrame.Width(), fFrame.Height(), false);
        Display::Default()->SetVisible(fSurface, false);
    }
}

void BWindow::Activate(bool active)
{
    // Asked of the display even if fActive is set already; a hidden window is not brought forward.
    if (active && fShowLevel > 0)
        Display::Default()->ActivateSurface(fSurface);
    if (fActive == active)
        return;
    // The hooks are told at once, without waiting for the display. Its B_WINDOW_ACTIVATED then
    // finds fActive unchanged and does not tell them a second time.
    fActive = active;
    WindowActivated(active);
    _ViewsActivated(fTopView, active);
}

void BWindow::SetTitle(const char* title)
{
    fTitle = title != nullptr ? title : "";
    SetName(fTitle.String());
    Display::Default()->SetTitle(fSurface, fTitle.String());
}

status_t BWindow::SetIcon(const BBitmap* icon)
{
    if (icon == nullptr || !icon->IsValid())
        return B_BAD_VALUE;
    // The display takes 32-bit pixels, so an icon of another colour space is converted first. The
    // copy lives only until the end of this call.
    BBitmap converted(icon->Bounds(), B_RGBA32);
    if (converted.ImportBits(icon) != B_OK)
        return B_BAD_VALUE;
    Display::Default()->SetIcon(fSurface, static_cast<const uint32*>(converted.Bits()),
                                converted.PixelWidth(), converted.PixelHeight(),
                                converted.BytesPerRow());
    return B_OK;
}

// #pragma mark - geometry

BRect BWindow::Bounds() const
{
    return fFrame.OffsetToCopy(0, 0);
}

void BWindow::MoveBy(float dx, float dy)
{
    MoveTo(fFrame.LeftTop() + BPoint(dx, dy));
}
void BWindow::MoveTo(float x, float y)
{
    MoveTo(BPoint(x, y));
}

void BWindow::MoveTo(BPoint where)
{
    if (where == fFrame.LeftTop())
        return;
    fFrame.OffsetTo(where);
    // The core keeps its own copy of the position, which has to follow fFrame.
    fCore->SetOrigin(where);
    int32 scale = Display::Default()->Scale();
    // Cut to whole units before scaling: at scale 2, an x of 10.7 goes to pixel 20, while fFrame
    // keeps 10.7.
    Display::Default()->MoveSurface(fSurface, int32(where.x) * scale, int32(where.y) * scale);
    FrameMoved(where);
}

void BWindow::ResizeBy(float dx, float dy)
{
    ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BWindow::ResizeTo(float width, float height)
{
    // Bounded before the comparison, so that asking for 20000 on a window already 16383 wide
    // counts as no change.
    width = bounded_side(width);
    height = bounded_side(height);
    if (width == fFrame.Width() && height == fFrame.Height())
        return;
    _ResizeFrame(width, height);
    // Comes after _ResizeFrame(), because the surface takes its pixel size from the new bitmap.
    Display::Default()->ResizeSurface(fSurface, fFrameBitmap->PixelWidth(),
                                      fFrameBitmap->PixelHeight());
}

// Gives the window a new size without telling the display. It bounds the values itself, as those
// of a resize message do not pass through ResizeTo().
void BWindow::_ResizeFrame(float width, float height)
{
    width = bounded_side(width);
    height = bounded_side(height);
    if (width == fFrame.Width() && height == fFrame.Height())
        return;
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    fCore->SetSize(width, height, !IsHidden());
    // Replaced before the views are resized, since their hooks may draw and need the bitmap of the
    // new size.
    delete fFrameBitmap;
    fFrameBitmap = BBitmap::_CreateScaled(Bounds(), B_RGB32, false, Display::Default()->Scale());
    // Nothing of the new bitmap has been shown yet, so a list of areas would not be enough for the
    // next frame.
    fChangedWhole = true;
    fTopView->ResizeTo(width, height);
    fTopView->Invalidate();
    // Called last, so that an override finds the top view at its new size.
    FrameResized(width, height);
}

BPoint BWindow::ConvertToScreen(BPoint point) const
{
    return point + fFrame.LeftTop();
}
BPoint BWindow::ConvertFromScreen(BPoint point) const
{
    return point - fFrame.LeftTop();
}
void BWindow::ConvertToScreen(BPoint* point) const
{
    *point = ConvertToScreen(*point);
}
void BWindow::ConvertFromScreen(BPoint* point) const
{
    *point = ConvertFromScreen(*point);
}
BRect BWindow::ConvertToScreen(BRect rect) const
{
    return rect.OffsetByCopy(fFrame.LeftTop());
}
BRect BWindow::ConvertFromScreen(BRect rect) const
{
    return rect.OffsetByCopy(-fFrame.LeftTop());
}
void BWindow::ConvertToScreen(BRect* rect) const
{
    *rect = ConvertToScreen(*rect);
}
void BWindow::ConvertFromScreen(BRect* rect) const
{
    *rect = ConvertFromScreen(*rect);
}

// #pragma mark - views

void BWindow::AddChild(BView* child, BView* before)
{
    fTopView->AddChild(child, before);
    // The first menu bar added becomes the one that _HandleShortcut() searches. Later ones do not
    // replace it, but after its removal the next bar added takes its place.
    if (fKeyMenuBar == nullptr) {
        if (BMenuBar* bar = dynamic_cast<BMenuBar*>(child))
            fKeyMenuBar = bar;
    }
}

bool BWindow::RemoveChild(BView* child)
{
    return fTopView->RemoveChild(child);
}
int32 BWindow::CountChildren() const
{
    return fTopView->CountChildren();
}
BView* BWindow::ChildAt(int32 index) const
{
    return fTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
    // Starts at the children, so the internal name of the top view does not match. The first hit
    // in child order wins.
    for (int32 i = 0; i < fTopView->CountChildren(); i++) {
        if (BView* found = fTopView->ChildAt(i)->FindView(name))
            return found;
    }
    return nullptr;
}

BView* BWindow::FindView(BPoint point) const
{
    return _ViewUnder(point);
}

BView* BWindow::_ViewUnder(BPoint where) const
{
    // The point can lie outside the window, for example when a button is released there during a
    // capture.
    if (!fTopView->Frame().Contains(where))
        return nullptr;
    return fTopView->_ViewAt(where);
}

// Compares addresses and does not call the view. It clears the pointers for this one view only, so
// each view of a removed subtree needs a call of its own.
void BWindow::_ViewRemoved(BView* view)
{
    if (fFocus == view)
        fFocus = nullptr;
    if (fMouseView == view)
        fMouseView = nullptr;
    if (fMouseDownView == view)
        fMouseDownView = nullptr;
    if (fCapture == view)
        fCapture = nullptr;
    if (fKeyMenuBar == view)
        fKeyMenuBar = nullptr;
}

void BWindow::_SetFocus(BView* view)
{
    if (view == fFocus)
        return;
    BView* old = fFocus;
    // Changed before the old view is told, so that anything its MakeFocus() asks of the window
    // already sees the new focus. A null view leaves the window without a focus.
    fFocus = view;
    if (old != nullptr) {
        old->MakeFocus(false);
        old->Invalidate();
    }
    if (view != nullptr)
        view->Invalidate();
}

// #pragma mark - updates

// Each view's dirty area is kept apart from the others' (up to a few): faders that move
// together across the window then cost their own pixels, not the whole band between them.
void BWindow::_Invalidate(BRect rect, const BView* view)
{
    constexpr size_t kMaxDirtyAreas = 32;
    rect = rect & Bounds();
    if (!rect.IsValid()) {
        _FramePainted();
        return;
    }
    // fDirty encloses all the areas; the test for "anything to draw" and the merging below rely on
    // it.
    fDirty = Union(fDirty, rect);
    auto own = std::find_if(fDirtyAreas.begin(), fDirtyAreas.end(),
                            [&](const DirtyArea& area) { return area.view == view; });
    // Repeated requests of one view grow its single rectangle. When 32 areas are in the list and
    // another view comes, all are replaced by one area without a view; fDirty already includes the
    // new rectangle by then.
    if (own != fDirtyAreas.end())
        own->rect = Union(own->rect, rect);
    else if (fDirtyAreas.size() >= kMaxDirtyAreas)
        fDirtyAreas.assign(1, DirtyArea{nullptr, fDirty});
    else
        fDirtyAreas.push_back(DirtyArea{view, rect});
    _FramePainted();
}

void BWindow::_FramePainted(BRect painted)
{
    // Past a few dozen areas, taking the whole frame costs the display less.
    constexpr size_t kMaxChangedAreas = 64;
    fFramePainted = true;
    // Areas drawn during an update are not noted here, as _UpdateNow() adds the whole dirty area
    // itself. Once the whole frame counts as changed, single areas add nothing.
    if (painted.IsValid() && !fInUpdate && !fChangedWhole) {
        if (fChangedAreas.size() >= kMaxChangedAreas)
            fChangedWhole = true;
        else
            fChangedAreas.push_back(painted);
    }
    // A pending message or the running update will present the frame. On the window's own thread
    // the end of DispatchMessage() does so, and no message is needed.
    if (fUpdatePending || fInUpdate)
        return;
    // Someone drew or invalidated outside a message of this window (another thread holding
    // the lock): a message makes the window show it.
    if (find_thread(NULL) != Thread()) {
        fUpdatePending = true;
        PostMessage(kMsgUpdate);
    }
}

// Draws at once, without the frame limit of _UpdateSoon(). A call from another thread while the
// window is not locked does nothing.
void BWindow::UpdateIfNeeded()
{
    if (find_thread(NULL) == Thread() || IsLocked())
        _UpdateNow();
}

void BWindow::_UpdateNow()
{
    if (fDirty.IsValid() && !fInUpdate) {
        // Keeps a Draw() that calls UpdateIfNeeded() from starting a second pass inside this one.
        fInUpdate = true;
        std::vector<DirtyArea> dirty;
        // The list is emptied before drawing. An Invalidate() made inside Draw() then collects for
        // the next pass and does not change the list being walked here.
        dirty.swap(fDirtyAreas);
        fDirty = BRect();
        for (const DirtyArea& area : dirty) {
            // Limits what the views draw to this one area; the empty rectangle set after the loop
            // lifts the limit.
            fUpdateClip = area.rect;
            _DrawTree(fTopView, area.rect);
            if (!fChangedWhole)
                fChangedAreas.push_back(area.rect);
        }
        fUpdateClip = BRect();
        fInUpdate = false;
        fFramePainted = true;
    }
    // Also reached with nothing dirty, when a view has drawn directly or a drag image has moved.
    if (fFramePainted)
        _Present();
}

// Paints from back to front: background, Draw(), children, then DrawAfterChildren(). The clip is
// in window coordinates and narrows at each level, and a hidden view takes its whole subtree with
// it.
void BWindow::_DrawTree(BView* view, BRect clip)
{
    if (view->fHideLevel > 0)
        return;
    BPoint offset = view->_OffsetInTarget();
    BRect visible = view->Bounds().OffsetByCopy(offset) & clip;
    if (!visible.IsValid())
        return;
    // Draw() expects the view's own coordinates: for a view at (100, 50), a visible part from
    // (110, 60) to (150, 80) becomes (10, 10) to (50, 30).
    BRect local = visible.OffsetByCopy(-offset);
    if (view->fViewColor != B_TRANSPARENT_COLOR) {
        std::vector<BRect> rects = view->_ClipRects();
        if (!rects.empty()) {
            // The painter works on the frame in window coordinates, hence visible and not local
            // below.
            BPrivate::Painter painter(fFrameBitmap);
            painter.SetClipping(rects);
            painter.State().highColor = view->fViewColor;
            painter.FillRect(visible);
        }
    }
    if ((view->fFlags & B_WILL_DRAW) != 0)
        view->Draw(local);
    std::vector<BView*> children = view->fChildren;
    for (BView* child : children) {
        // Most children of a window lie outside a small update: no need to look further.
        BRect frame = child->fFrame.OffsetByCopy(offset);
        if (frame.left > visible.right || frame.right < visible.left ||
            frame.top > visible.bottom || frame.bottom < visible.top)
            continue;
        if (std::find(view->fChildren.begin(), view->fChildren.end(), child) !=
            view->fChildren.end())
            _DrawTree(child, visible);
    }
    if ((view->fFlags & B_DRAW_ON_CHILDREN) != 0) {
        fAfterChildren = view;
        view->DrawAfterChildren(local);
        fAfterChildren = nullptr;
    }
}

void BWindow::_Present()
{
    // The flags and lists are reset before the surface is checked, so that a window without a
    // surface does not pile up areas. The time taken here is the base of the next frame's due
    // time.
    fFramePainted = false;
    fLastPresent = system_time();
    std::vector<BRect> changed;
    changed.swap(fChangedAreas);
    bool whole = fChangedWhole;
    fChangedWhole = false;
    if (fSurface < 0)
        return;
    const BBitmap* frame = fFrameBitmap;
    BBitmap* composed = nullptr;
    if (fDragMessage != nullptr && fDragImage != nullptr) {
        // The drag image goes into a copy. The frame stays free of it, and moving the image needs
        // no redrawing of the views beneath.
        composed = new BBitmap(fFrameBitmap);
        BPrivate::Painter painter(composed);
        painter.State().mode = fDragMode;
        // The offset is the grabbed point within the image: with the pointer at (100, 80) and an
        // offset of (10, 5), the image's top left is at (90, 75).
        painter.DrawBitmap(fDragImage, fDragWhere - fDragOffset);
        frame = composed;
        // The image moves over the frame: where it was is changed as well.
        whole = true;
    }
    present_scaled(fSurface, frame, whole ? nullptr : &changed);
    delete composed;
}

void BWindow::_PresentPopup(int32 surface, const BBitmap* bitmap)
{
    // No list of areas is kept for popups, so the whole bitmap goes out each time.
    present_scaled(surface, bitmap);
}

// The position and size are in units. A negative result means that the display made no surface;
// otherwise the popup lasts until _ClosePopup() is called with the returned number.
int32 BWindow::_OpenPopup(BPoint screenWhere, int32 width, int32 height)
{
    BPrivate::SurfaceParams params;
    params.kind = BPrivate::kPopupSurface;
    int32 scale = Display::Default()->Scale();
    params.x = int32(screenWhere.x) * scale;
    params.y = int32(screenWhere.y) * scale;
    params.width = width * scale;
    params.height = height * scale;
    params.owner = fSurface;
    // The listener gets the position cut to whole units, just as the surface does, so that both
    // agree where the popup is.
    auto* listener =
        new BPrivate::PopupListener(fCore, BPoint(int32(screenWhere.x), int32(screenWhere.y)));
    int32 surface = Display::Default()->CreateSurface(params, listener);
    if (surface < 0) {
        delete listener;
        return surface;
    }
    // fPopups owns the listener from here on.
    fPopups[surface] = listener;
    Display::Default()->SetVisible(surface, true);
    return surface;
}

void BWindow::_ClosePopup(int32 surface)
{
    auto found = fPopups.find(surface);
    if (found == fPopups.end())
        return;
    // The surface goes first, so that it never reports to a deleted listener. An unknown number
    // was ignored above.
    Display::Default()->DestroySurface(surface);
    delete found->second;
    fPopups.erase(found);
}

BPrivate::MenuTracker* BWindow::_MenuTracker()
{
    // Made on first use; a window that never opens a menu has none, which is why other code checks
    // fTracker for null.
    if (fTracker == nullptr)
        fTracker = new BPrivate::MenuTracker(this);
    return fTracker;
}

// #pragma mark - mouse

void BWindow::_GetMouse(BPoint* where, uint32* buttons) const
{
    fCore->GetMouse(where, buttons);
}

status_t BWindow::_SetMouseEventMask(BView* view, uint32 mask, uint32 options)
{
    // fMouseDownView is set only while _MouseDown() runs the hook, so a call at another time, or
    // for another view, fails here.
    if (view != fMouseDownView)
        return B_ERROR;
    if ((mask & B_POINTER_EVENTS) != 0) {
        fCapture = view;
        // The press happened inside the view, so the first move outside it must be reported as
        // B_EXITED_VIEW.
        fCaptureInside = true;
    }
    return B_OK;
}

void BWindow::_MouseDown(BMessage* message, BPoint where)
{
    fButtons = message->GetInt32("buttons", 0);
    BView* view = _ViewUnder(where);
    if (view == nullptr)
        return;
    fMouseDownView = view;
    // Subtracting the view's offset in the window turns window coordinates into the view's own.
    view->MouseDown(where - view->_OffsetInTarget());
    fMouseDownView = nullptr;
}

void BWindow::_MouseUp(BMessage* message, BPoint where)
{
    fButtons = message->GetInt32("buttons", 0);
    // The drop comes before the view's MouseUp(), and the release of one button is enough for it,
    // even if others are still held.
    if (fDragMessage != nullptr)
        _Drop(where);
    // Picked before the capture ends, so the capturing view also gets the release that ends it.
    // With two buttons down, releasing the first leaves fButtons nonzero and the capture in force.
    BView* view = fCapture != nullptr ? fCapture : _ViewUnder(where);
    if (fButtons == 0)
        fCapture = nullptr;
    if (view != nullptr)
        view->MouseUp(where - view->_OffsetInTarget());
}

void BWindow::_SetMouseView(BView* view, BPoint where, const BMessage* dragMessage)
{
    if (view == fMouseView) {
        if (view != nullptr)
            view->MouseMoved(where - view->_OffsetInTarget(), B_INSIDE_VIEW, dragMessage);
        return;
    }
    BView* old = fMouseView;
    // Set before the hooks run, so that a removal inside them is noticed by _ViewRemoved().
    fMouseView = view;
    if (old != nullptr)
        old->MouseMoved(where - old->_OffsetInTarget(), B_EXITED_VIEW, dragMessage);
    // The old view's hook may have removed the new one. _ViewRemoved() has then cleared
    // fMouseView, and the removed view must not be entered.
    if (view != nullptr && view == fMouseView)
        view->MouseMoved(where - view->_OffsetInTarget(), B_ENTERED_VIEW, dragMessage);
}

void BWindow::_MouseMoved(BMessage* message, BPoint where)
{
    fButtons = message->GetInt32("buttons", 0);
    bool left = message->GetBool("be:left", false);
    // A pointer that has left the window is over no view, whatever its coordinates say.
    BView* under = left ? nullptr : _ViewUnder(where);
    // A drag takes precedence over a capture: the view under the pointer hears of the moves, along
    // with the dragged message.
    if (fDragMessage != nullptr) {
        fDragWhere = where;
        fFramePainted = true;
        fChangedWhole = true;
        _SetMouseView(under, where, fDragMessage);
        return;
    }
    if (fCapture != nullptr) {
        BView* view = fCapture;
        BPoint local = where - view->_OffsetInTarget();
        bool inside = !left && view->Bounds().Contains(local);
        // The transit compares this move with the last: out and then in gives B_ENTERED_VIEW, in
        // and in B_INSIDE_VIEW, in and then out B_EXITED_VIEW, out and out B_OUTSIDE_VIEW.
        uint32 transit = inside ? (fCaptureInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
                                : (fCaptureInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
        fCaptureInside = inside;
        view->MouseMoved(local, transit, nullptr);
        return;
    }
    _SetMouseView(under, where, nullptr);
}

void BWindow::_MouseWheel(BMessage* message, BPoint where)
{
    BView* view = _ViewUnder(where);
    // A wheel turned over no view goes to the focused one.
    if (view == nullptr)
        view = fFocus;
    if (view != nullptr)
        view->MessageReceived(message);
}

void BWindow::_StartDrag(BView* source, BMessage* message, BBitmap* image, drawing_mode mode,
                         BPoint offset, BHandler* replyTo)
{
    delete fDragMessage;
    delete fDragImage;
    // The message is copied and stays the caller's, while the image is taken over. A drag still
    // running is discarded above.
    fDragMessage = new BMessage(*message);
    fDragImage = image;
    fDragMode = mode;
    fDragOffset = offset;
    BPoint where;
    uint32 buttons;
    // Asked for here, because the image has to appear under the pointer before the next move
    // arrives.
    _GetMouse(&where, &buttons);
    fDragWhere = where;
    fDragReplyTo = BMessenger(replyTo);
    fFramePainted = true;
    fChangedWhole = true;
}

void BWindow::_Drop(BPoint where)
{
    BMessage* message = fDragMessage;
    // The drag is over for everything called from here on; the local pointer owns the message
    // until it is handed on or deleted.
    fDragMessage = nullptr;
    delete fDragImage;
    fDragImage = nullptr;
    fFramePainted = true;
    fChangedWhole = true;
    BPoint screen = ConvertToScreen(where);
    BView* target = Bounds().Contains(where) ? _ViewUnder(where) : nullptr;
    if (target == nullptr && !Bounds().Contains(where)) {
        // Released over another window of this process: that window delivers it.
        BMessenger other = BPrivate::WindowAt(screen, fCore);
        BMessage drop(kMsgForeignDrop);
        drop.AddPointer("be:drag", message);
        AddPoint(&drop, "screen_where", screen);
        AddPoint(&drop, "offset", fDragOffset);
        drop.AddMessenger("reply", fDragReplyTo);
        // On success the other window owns the message behind the pointer and deletes it in
        // _ForeignDrop(). On failure it stays here and is deleted at the end.
        if (other.IsValid() && other.SendMessage(&drop) == B_OK)
            return;
    }
    if (target != nullptr) {
        message->SetDropInfo(screen.x, screen.y);
        AddPoint(message, "_drop_offset_", fDragOffset);
        BMessenger(target).SendMessage(message, fDragReplyTo);
    }
    delete message;
}

// The receiving half of _Drop(): the message now belongs to this window and is deleted whether or
// not a view takes it.
void BWindow::_ForeignDrop(BMessage* drop)
{
    BMessage* message = static_cast<BMessage*>(const_cast<void*>(drop->GetPointer("be:drag")));
    if (message == nullptr)
        return;
    BPoint screen;
    BPoint offset;
    BMessenger replyTo;
    FindPoint(drop, "screen_where", &screen);
    FindPoint(drop, "offset", &offset);
    drop->FindMessenger("reply", &replyTo);
    // The sender knows only screen coordinates: (500, 300) is (100, 50) in a window at (400, 250).
    if (BView* target = _ViewUnder(ConvertFromScreen(screen))) {
        message->SetDropInfo(screen.x, screen.y);
        AddPoint(message, "_drop_offset_", offset);
        BMessenger(target).SendMessage(message, replyTo);
    }
    delete message;
}

void BWindow::_FileDropped(BMessage* message)
{
    const char* path = message->GetString("path", "");
    BPoint where;
    FindPoint(message, "where", &where);
    entry_ref ref;
    // Fails for a path that cannot be resolved; the drop is then reported on stderr and goes no
    // further.
    status_t status = get_ref_for_path(path, &ref);
    if (status != B_OK) {
        fprintf(stderr, "Dropped file \"%s\": %s\n", path, strerror(status));
        return;
    }
    BView* target = _ViewUnder(where);
    // A drop over no view still arrives, at the top view.
    if (target == nullptr)
        target = fTopView;
    BMessage drop(B_SIMPLE_DATA);
    drop.AddRef("refs", &ref);
    BPoint screen = ConvertToScreen(where);
    drop.SetDropInfo(screen.x, screen.y);
    PostMessage(&drop, target);
}

// #pragma mark - keyboard

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
    AddShortcut(key, modifiers, message, this);
}

// Takes ownership of the message. B_COMMAND_KEY is implied, so 'S' with no modifiers is stored as
// Command and 's'. An earlier shortcut of the same keys is replaced, but a null message leaves it
// alone.
void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
    if (message == nullptr)
        return;
    RemoveShortcut(key, modifiers);
    uint32 lower = uint32(tolower(int(key)));
    fShortcuts.push_back({lower, (modifiers | B_COMMAND_KEY) & kShortcutModifiers, message,
                          target != nullptr ? target : this});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
    // The key and modifiers must be brought into the same form as in AddShortcut(), or the
    // comparison finds nothing.
    uint32 lower = uint32(tolower(int(key)));
    uint32 mods = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
    for (auto it = fShortcuts.begin(); it != fShortcuts.end(); ++it) {
        if (it->key == lower && it->modifiers == mods) {
            delete it->message;
            fShortcuts.erase(it);
            // Erasing invalidates the iterator. AddShortcut() lets no combination in twice, so
            // there is nothing more to find.
            return;
        }
    }
}

// Looks only at the shortcuts added to the window, not at the items of the menu bar.
bool BWindow::HasShortcut(uint32 key, uint32 modifiers)
{
    uint32 lower = uint32(tolower(int(key)));
    uint32 mods = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
    for (const Shortcut& shortcut : fShortcuts) {
        if (shortcut.key == lower && shortcut.modifiers == mods)
            return true;
    }
    return false;
}

bool BWindow::_HandleShortcut(BMessage* message, uint32 key, uint32 modifiers)
{
    uint32 lower = uint32(tolower(int(key)));
    // The modifiers have to match exactly: Command+Shift+S does not set off a shortcut for
    // Command+S. The window's own shortcuts are tried before the menu bar.
    uint32 mods = modifiers & kShortcutModifiers;
    for (const Shortcut& shortcut : fShortcuts) {
        if (shortcut.key != lower || shortcut.modifiers != mods)
            continue;
        // A target in this window goes through its own queue; another goes through a messenger to
        // the looper it belongs to.
        if (shortcut.target->Looper() == this)
            PostMessage(shortcut.message, shortcut.target);
        else
            BMessenger(shortcut.target).SendMessage(shortcut.message);
        return true;
    }
    if (fKeyMenuBar != nullptr) {
        if (BMenuItem* item = fKeyMenuBar->_FindShortcut(lower, mods)) {
            // The same hooks as around an opened menu, so a window that prepares its menus there
            // does so for a shortcut as well.
            MenusBeginning();
            item->Invoke();
            MenusEnded();
            return true;
        }
    }
    return false;
}

void BWindow::_KeyDown(BMessage* message)
{
    uint32 key = uint32(message->GetInt32("be:key", 0));
    uint32 mods = uint32(message->GetInt32("modifiers", 0));
    // A Command key that matches no shortcut falls through and can still reach the focused view.
    if ((mods & B_COMMAND_KEY) != 0 && _HandleShortcut(message, key, mods))
        return;
    // Shift only reverses the direction; with Command or Option, Tab is passed on like another
    // key.
    if (key == B_TAB && (mods & (B_COMMAND_KEY | B_OPTION_KEY)) == 0) {
        _Navigate((mods & B_SHIFT_KEY) != 0);
        return;
    }
    if (fFocus == nullptr)
        return;
    const char* bytes = message->GetString("bytes", "");
    // The length is in bytes, not characters: an é in UTF-8 counts as 2.
    fFocus->KeyDown(bytes, int32(strlen(bytes)));
}

void BWindow::_KeyUp(BMessage* message)
{
    if (fFocus == nullptr)
        return;
    const char* bytes = message->GetString("bytes", "");
    fFocus->KeyUp(bytes, int32(strlen(bytes)));
}

void BWindow::_Navigate(bool backwards)
{
    std::vector<BView*> views;
    fTopView->_AddNavigable(&views);
    if (views.empty())
        return;
    auto current = std::find(views.begin(), views.end(), fFocus);
    int32 count = int32(views.size());
    // Without a focus among these views, Tab starts at the first and Shift+Tab at the last.
    int32 index = current == views.end() ? (backwards ? count - 1 : 0)
                                         : int32(current - views.begin()) + (backwards ? -1 : 1);
    // Adding count wraps both ends: of 3 views, index 3 gives 6 % 3 = 0, and index -1 gives 2 % 3
    // = 2.
    views[(index + count) % count]->MakeFocus(true);
}
