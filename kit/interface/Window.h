#pragma once

#include <map>
#include <vector>

#include <Looper.h>
#include <Rect.h>
#include <View.h>

class BBitmap;
class BMenuBar;
class BMessage;

namespace BPrivate {
class DisplaySurfaceListener;
class WindowCore;
class MenuTracker;
class HeadlessDisplay;
} // namespace BPrivate

enum window_type : uint32
{
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

enum window_look : uint32
{
    B_BORDERED_WINDOW_LOOK = 20,
    B_NO_BORDER_WINDOW_LOOK = 19,
    B_TITLED_WINDOW_LOOK = 1,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel : uint32
{
    B_NORMAL_WINDOW_FEEL = 0,
    B_MODAL_SUBSET_WINDOW_FEEL = 2,
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_MODAL_ALL_WINDOW_FEEL = 3,
    B_FLOATING_SUBSET_WINDOW_FEEL = 5,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_ALL_WINDOW_FEEL = 6,
};

// Window flags.
enum : uint32
{
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_AVOID_FRONT = 0x00000080,
    B_AVOID_FOCUS = 0x00002000,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    B_OUTLINE_RESIZE = 0x00001000,
    B_NO_WORKSPACE_ACTIVATION = 0x00000100,
    B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
    B_AUTO_UPDATE_SIZE_LIMITS = 0x00200000,
};

constexpr uint32 B_CURRENT_WORKSPACE = 0;
constexpr uint32 B_ALL_WORKSPACES = 0xffffffff;

// A window: a looper with its own thread, one OS window on the display, and a tree of views
// under one top view that fills it. The views draw into the window's frame bitmap; after
// each message the window handles, it draws what was invalidated and hands the finished
// frame to the display. Input from the display arrives as messages (B_MOUSE_DOWN ...) that
// the window routes to its views. A new window is hidden and locked by its creator;
// the first Show() starts its thread.
class BWindow : public BLooper
{
public:
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    // Hooks.
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void Quit() override;
    virtual void MenusBeginning();
    virtual void MenusEnded();
    virtual void WindowActivated(bool active);
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);

    virtual void Show();
    virtual void Hide();
    bool IsHidden() const { return fShowLevel <= 0; }
    bool IsActive() const { return fActive; }
    void Activate(bool active = true);

    const char* Title() const { return fTitle.String(); }
    void SetTitle(const char* title);
    window_look Look() const { return fLook; }
    window_feel Feel() const { return fFeel; }
    uint32 Flags() const { return fFlags; }
    uint32 Workspaces() const { return fWorkspaces; }
    // The window's picture in the window list and title bar; the caller keeps the bitmap.
    status_t SetIcon(const BBitmap* icon);

    // The content's frame in screen coordinates, and its bounds.
    BRect Frame() const { return fFrame; }
    BRect Bounds() const;
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y);
    void ResizeBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ConvertToScreen(BPoint* point) const;
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const;
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertToScreen(BRect* rect) const;
    BRect ConvertToScreen(BRect rect) const;
    void ConvertFromScreen(BRect* rect) const;
    BRect ConvertFromScreen(BRect rect) const;

    // The views, under the top view.
    void AddChild(BView* child, BView* before = NULL);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* FindView(BPoint point) const;
    BView* CurrentFocus() const { return fFocus; }
    BView* LastMouseMovedView() const { return fMouseView; }

    // Draws what is invalid now (on the window's thread, with the window locked).
    void UpdateIfNeeded();
    void InvalidateLayout() {}

    // Command+key sends a copy of the message to the target (default: the window).
    // The key is matched ignoring case; modifiers besides B_COMMAND_KEY are
    // B_SHIFT_KEY, B_OPTION_KEY and B_CONTROL_KEY.
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target);
    void RemoveShortcut(uint32 key, uint32 modifiers);
    bool HasShortcut(uint32 key, uint32 modifiers);

    BMenuBar* KeyMenuBar() const { return fKeyMenuBar; }
    void SetKeyMenuBar(BMenuBar* bar) { fKeyMenuBar = bar; }

    // Kit internals.
    BBitmap* _FrameBitmap() const { return fFrameBitmap; }
    BRect _UpdateClip() const { return fUpdateClip; }
    const BView* _DrawingAfterChildren() const { return fAfterChildren; }
    void _Invalidate(BRect rect, const BView* view = nullptr);
    // Something of the frame changed; `painted` (in the frame's pixels) is where, when it was
    // drawn outside an update.
    void _FramePainted(BRect painted = BRect());
    void _ViewRemoved(BView* view);
    void _SetFocus(BView* view);
    status_t _SetMouseEventMask(BView* view, uint32 mask, uint32 options);
    void _StartDrag(BView* source, BMessage* message, BBitmap* image, drawing_mode mode,
                    BPoint offset, BHandler* replyTo);
    void _GetMouse(BPoint* where, uint32* buttons) const;
    int32 _Surface() const { return fSurface; }
    BPrivate::MenuTracker* _MenuTracker();
    BPrivate::MenuTracker* _ExistingMenuTracker() const { return fTracker; }
    // A popup surface at a screen position whose input comes to this window.
    int32 _OpenPopup(BPoint screenWhere, int32 width, int32 height);
    void _ClosePopup(int32 surface);
    void _PresentPopup(int32 surface, const BBitmap* bitmap);

private:
    struct Shortcut
    {
        uint32 key;
        uint32 modifiers;
        BMessage* message;
        BHandler* target;
    };

    void _Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
               uint32 workspace);
    void _UpdateNow();
    void _UpdateSoon();
    void _UseApplicationIcon();
    void _DrawTree(BView* view, BRect clip);
    void _Present();
    void _MouseDown(BMessage* message, BPoint where);
    void _MouseUp(BMessage* message, BPoint where);
    void _MouseMoved(BMessage* message, BPoint where);
    void _MouseWheel(BMessage* message, BPoint where);
    void _KeyDown(BMessage* message);
    void _KeyUp(BMessage* message);
    bool _HandleShortcut(BMessage* message, uint32 key, uint32 modifiers);
    void _Navigate(bool backwards);
    void _Drop(BPoint where);
    void _FileDropped(BMessage* message);
    void _ForeignDrop(BMessage* drop);
    void _CloseRequested();
    void _ViewsActivated(BView* view, bool active);
    void _SetMouseView(BView* view, BPoint where, const BMessage* dragMessage);
    void _ResizeFrame(float width, float height);
    BView* _ViewUnder(BPoint where) const;

    BPrivate::WindowCore* fCore = nullptr;
    BString fTitle;
    window_look fLook = B_TITLED_WINDOW_LOOK;
    window_feel fFeel = B_NORMAL_WINDOW_FEEL;
    uint32 fFlags = 0;
    uint32 fWorkspaces = B_CURRENT_WORKSPACE;
    BRect fFrame;
    BView* fTopView = nullptr;
    BBitmap* fFrameBitmap = nullptr;
    int32 fSurface = -1;
    int32 fShowLevel = 0;
    bool fActive = false;
    bool fStarted = false;

    struct DirtyArea
    {
        const BView* view;
        BRect rect;
    };
    BRect fDirty; // the union of fDirtyAreas
    std::vector<DirtyArea> fDirtyAreas;
    BRect fUpdateClip;
    bool fUpdatePending = false;
    bool fFrameTimerArmed = false;
    bigtime_t fLastPresent = 0;
    bool fFramePainted = false;
    // What changed since the last present, unless all of it may have.
    std::vector<BRect> fChangedAreas;
    bool fChangedWhole = true;
    bool fInUpdate = false;
    BView* fAfterChildren = nullptr;

    BView* fFocus = nullptr;
    BView* fMouseView = nullptr;
    BView* fMouseDownView = nullptr;
    BView* fCapture = nullptr;
    bool fCaptureInside = false;
    uint32 fButtons = 0;

    BMessage* fDragMessage = nullptr;
    BBitmap* fDragImage = nullptr;
    drawing_mode fDragMode = B_OP_COPY;
    BPoint fDragOffset;
    BPoint fDragWhere;
    BMessenger fDragReplyTo;

    std::vector<Shortcut> fShortcuts;
    BMenuBar* fKeyMenuBar = nullptr;
    BPrivate::MenuTracker* fTracker = nullptr;
    std::map<int32, BPrivate::DisplaySurfaceListener*> fPopups;

    friend class BPrivate::WindowCore;
    friend class BPrivate::HeadlessDisplay;
};
