#pragma once

#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InputDefs.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>

class BBitmap;
class BMessage;
class BWindow;

namespace BPrivate {
struct ViewState;
class BitmapHost;
class WindowCore;
} // namespace BPrivate

// Resizing modes: how each edge follows its parent's edges when the parent is resized. Four
// nibbles, from the highest: the rules of the top, left, bottom and right edge, each one of
// 1 (follow the parent's top), 2 (left), 3 (bottom), 4 (right) or 5 (centre).
enum : uint32
{
    B_FOLLOW_NONE = 0x0000,
    B_FOLLOW_LEFT = 0x0202,
    B_FOLLOW_RIGHT = 0x0404,
    B_FOLLOW_LEFT_RIGHT = 0x0204,
    B_FOLLOW_H_CENTER = 0x0505,
    B_FOLLOW_TOP = 0x1010,
    B_FOLLOW_BOTTOM = 0x3030,
    B_FOLLOW_TOP_BOTTOM = 0x1030,
    B_FOLLOW_V_CENTER = 0x5050,
    B_FOLLOW_ALL = 0x1234,
    B_FOLLOW_ALL_SIDES = B_FOLLOW_ALL,
};

// View flags.
enum : uint32
{
    B_FULL_UPDATE_ON_RESIZE = 0x80000000,
    B_WILL_DRAW = 0x20000000,
    B_PULSE_NEEDED = 0x10000000,
    B_NAVIGABLE_JUMP = 0x08000000,
    B_FRAME_EVENTS = 0x04000000,
    B_NAVIGABLE = 0x02000000,
    B_SUBPIXEL_PRECISE = 0x01000000,
    B_DRAW_ON_CHILDREN = 0x00800000,
    B_INPUT_METHOD_AWARE = 0x00400000,
};

// Transit codes of MouseMoved().
enum : uint32
{
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

// SetMouseEventMask(): the events and the options.
enum : uint32
{
    B_POINTER_EVENTS = 0x00000001,
    B_KEYBOARD_EVENTS = 0x00000002,
};
enum : uint32
{
    B_LOCK_WINDOW_FOCUS = 0x00000001,
    B_SUSPEND_VIEW_FOCUS = 0x00000002,
    B_NO_POINTER_HISTORY = 0x00000004,
    B_FULL_POINTER_HISTORY = 0x00000008,
};

// A rectangle of a window (or of a bitmap that accepts views) that draws itself and takes
// input. Views form a tree: a view's frame is in its parent's coordinates, its bounds in its
// own with the origin at the top left. Drawing is synchronous and goes straight into the
// window's frame (or the bitmap); the window shows the frame after each message it handles.
class BView : public BHandler
{
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;

    // Hooks.
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    virtual void Draw(BRect updateRect);
    virtual void DrawAfterChildren(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void WindowActivated(bool active);
    virtual void Pulse();
    void MessageReceived(BMessage* message) override;

    // The tree.
    virtual void AddChild(BView* child, BView* before = NULL);
    virtual bool RemoveChild(BView* child);
    bool RemoveSelf();
    int32 CountChildren() const { return int32(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* NextSibling() const;
    BView* PreviousSibling() const;
    BView* Parent() const { return fParent; }
    BView* FindView(const char* name) const;
    BWindow* Window() const { return fWindow; }

    // Geometry.
    BRect Frame() const { return fFrame; }
    BRect Bounds() const;
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y);
    void ResizeBy(float dx, float dy);
    void ResizeTo(float width, float height);
    virtual void GetPreferredSize(float* width, float* height);
    virtual void ResizeToPreferred();
    virtual void SetResizingMode(uint32 mode) { fResizingMode = mode; }
    uint32 ResizingMode() const { return fResizingMode; }
    virtual void SetFlags(uint32 flags);
    uint32 Flags() const { return fFlags; }
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;

    void ConvertToParent(BPoint* point) const;
    BPoint ConvertToParent(BPoint point) const;
    void ConvertFromParent(BPoint* point) const;
    BPoint ConvertFromParent(BPoint point) const;
    void ConvertToParent(BRect* rect) const;
    BRect ConvertToParent(BRect rect) const;
    void ConvertFromParent(BRect* rect) const;
    BRect ConvertFromParent(BRect rect) const;
    // Screen coordinates pass through the window's position; for a view of a bitmap they
    // are the bitmap's coordinates.
    void ConvertToScreen(BPoint* point) const;
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const;
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertToScreen(BRect* rect) const;
    BRect ConvertToScreen(BRect rect) const;
    void ConvertFromScreen(BRect* rect) const;
    BRect ConvertFromScreen(BRect rect) const;

    // Drawing state. B_TRANSPARENT_COLOR as the view colour: the view is not erased before
    // Draw().
    virtual void SetViewColor(rgb_color color);
    void SetViewColor(uchar r, uchar g, uchar b, uchar a = 255);
    rgb_color ViewColor() const { return fViewColor; }
    virtual void SetHighColor(rgb_color color);
    void SetHighColor(uchar r, uchar g, uchar b, uchar a = 255);
    rgb_color HighColor() const;
    virtual void SetLowColor(rgb_color color);
    void SetLowColor(uchar r, uchar g, uchar b, uchar a = 255);
    rgb_color LowColor() const;
    virtual void SetDrawingMode(drawing_mode mode);
    drawing_mode DrawingMode() const;
    void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc);
    void GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const;
    virtual void SetPenSize(float size);
    float PenSize() const;
    void MovePenTo(BPoint where);
    void MovePenTo(float x, float y);
    void MovePenBy(float dx, float dy);
    BPoint PenLocation() const;
    virtual void SetFont(const BFont* font, uint32 mask = 0xffffffff);
    void GetFont(BFont* font) const;
    void SetFontSize(float size);
    void GetFontHeight(font_height* height) const;
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void PushState();
    void PopState();

    // Drawing, in the view's coordinates, clipped to the view (and, inside Draw(), to the
    // area being updated).
    void FillRect(BRect rect, const pattern& p = B_SOLID_HIGH);
    void StrokeRect(BRect rect, const pattern& p = B_SOLID_HIGH);
    void StrokeLine(BPoint to, const pattern& p = B_SOLID_HIGH);
    void StrokeLine(BPoint from, BPoint to, const pattern& p = B_SOLID_HIGH);
    void FillEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
    void StrokeEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
    void FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p = B_SOLID_HIGH);
    void DrawString(const char* string, int32 length = -1);
    void DrawString(const char* string, BPoint where);
    void DrawString(const char* string, int32 length, BPoint where);
    void DrawBitmap(const BBitmap* bitmap);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap, BRect dest);
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest);
    void DrawBitmapAsync(const BBitmap* bitmap);
    void DrawBitmapAsync(const BBitmap* bitmap, BPoint where);
    void DrawBitmapAsync(const BBitmap* bitmap, BRect dest);
    void DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect dest);
    // Drawing is done when the call returns; these only keep the platform's protocol.
    void Sync() const {}
    void Flush() const {}

    // Asks for Draw() of the view (or part of it) at the end of the window's current pass.
    // Requests made before the window draws are merged into one update.
    void Invalidate();
    void Invalidate(BRect rect);

    // Input.
    virtual void MakeFocus(bool focus = true);
    bool IsFocus() const;
    void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);
    // Only inside MouseDown() of a view in a window: the pointer events go to this view
    // until the buttons are released. B_ERROR otherwise.
    status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
    // Starts an in-process drag: image (owned by the kit from now on; may be NULL) follows
    // the pointer, held at offset (view coordinates of the grab point relative to the image's
    // top left), drawn with mode; on release the message is delivered, marked as dropped, to
    // the view under the pointer, with replies going to replyTo (default: this view).
    void DragMessage(BMessage* message, BBitmap* image, drawing_mode mode, BPoint offset,
                     BHandler* replyTo = NULL);
    void DragMessage(BMessage* message, BBitmap* image, BPoint offset, BHandler* replyTo = NULL);
    void DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo = NULL);

private:
    friend class BWindow;
    friend class BBitmap;
    friend class BPrivate::BitmapHost;
    friend class BPrivate::WindowCore;

    void _Attach(BWindow* window);
    void _Detach();
    void _CallAttached();
    void _CallAllAttached();
    void _CallDetached();
    void _CallAllDetached();
    void _SetHost(BWindow* window, BBitmap* bitmap);
    void _ParentResized(float dx, float dy);
    void _SetFrame(BRect frame);
    BPoint _OffsetInTarget() const;
    BRect _VisibleInTarget() const;
    std::vector<BRect> _ClipRects() const;
    BBitmap* _Target() const;
    template <typename Paint> void _Paint(Paint paint);
    void _DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest);
    BView* _ViewAt(BPoint where);
    void _AddNavigable(std::vector<BView*>* views);

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    BView* fParent = nullptr;
    std::vector<BView*> fChildren;
    BWindow* fWindow = nullptr;
    BBitmap* fBitmap = nullptr;
    rgb_color fViewColor;
    BPrivate::ViewState* fState;
    std::vector<BPrivate::ViewState> fStateStack;
    int32 fHideLevel = 0;
};
