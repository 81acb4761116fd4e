/*
 * Keeps a tree of views, tells them when they gain or lose a host, and turns their drawing calls
 * into painting on that host's bitmap. A host is a window or a bitmap; _SetHost passes it down a
 * subtree, with the attach hooks run after it and the detach hooks before it is cleared. Frames
 * are relative to the parent, so clipping, hit testing and invalidation add or subtract frame
 * corners along the tree. A drawing call goes through _Paint, which finds the target, works out
 * the clip and runs a short-lived Painter with the view's state. Moves and resizes meet in
 * _SetFrame, which passes the growth on to the children.
 */
#include "View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Bitmap.h>
#include <Painter.h>
#include <Window.h>

namespace BPrivate {

// What PushState saves and PopState restores. The pen stands beside the DrawState because _Paint
// hands just the latter to the painter; the pen is read and moved by the view's own methods.
struct ViewState
{
    DrawState draw;
    BPoint pen;
};

} // namespace BPrivate

using BPrivate::ViewState;

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags),
      fViewColor(ui_color(B_PANEL_BACKGROUND_COLOR)), fState(new ViewState())
{
}

// By the time this runs the subclass part is gone, so hooks reached through RemoveChild resolve to
// the empty ones of BView. A subclass that must react to leaving its window has to be removed
// before it is deleted.
BView::~BView()
{
    // The parent comes first because a nested view in a bitmap has both fields set, while the
    // bitmap directly holds just the topmost one.
    if (fParent != nullptr)
        fParent->RemoveChild(this);
    else if (fBitmap != nullptr)
        fBitmap->RemoveChild(this);
    // A view owns its children. RemoveChild clears the child's fParent before the delete, so the
    // child's destructor does not call back into this view.
    while (!fChildren.empty()) {
        BView* child = fChildren.back();
        RemoveChild(child);
        delete child;
    }
    delete fState;
}

// Hooks: the defaults do nothing.
void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect updateRect) {}
void BView::DrawAfterChildren(BRect updateRect) {}
void BView::MouseDown(BPoint where) {}
void BView::MouseUp(BPoint where) {}
void BView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {}
void BView::KeyDown(const char* bytes, int32 numBytes) {}
void BView::KeyUp(const char* bytes, int32 numBytes) {}
void BView::FrameMoved(BPoint newPosition) {}
void BView::FrameResized(float newWidth, float newHeight) {}
void BView::WindowActivated(bool active) {}
void BView::Pulse() {}

void BView::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

// #pragma mark - the tree

void BView::AddChild(BView* child, BView* before)
{
    // A view has one place at a time: a child that still has a parent or sits in a bitmap must be
    // removed there first. The refusal is silent.
    if (child == nullptr || child == this || child->fParent != nullptr || child->fBitmap != nullptr)
        return;
    // A null or unknown before gives end(), which appends. The position matters: later children
    // are found first by _ViewAt.
    auto position = std::find(fChildren.begin(), fChildren.end(), before);
    fChildren.insert(position, child);
    child->fParent = this;
    child->SetNextHandler(this);
    // The host is set on the whole subtree before a hook runs, so AttachedToWindow can already use
    // the window and the siblings below it. In a detached tree nothing happens yet; the hooks
    // follow when an ancestor is attached.
    if (fWindow != nullptr || fBitmap != nullptr) {
        child->_SetHost(fWindow, fBitmap);
        child->_CallAttached();
        child->_CallAllAttached();
        child->Invalidate();
    }
}

// Takes out a direct child and leaves it to the caller, who then owns it. Returns false for null
// or a view that is not in the list.
bool BView::RemoveChild(BView* child)
{
    auto position = std::find(fChildren.begin(), fChildren.end(), child);
    if (child == nullptr || position == fChildren.end())
        return false;
    if (fWindow != nullptr || fBitmap != nullptr) {
        // Invalidate needs the window and the parent chain to find the area being uncovered, so it
        // must precede the clearing of both. The detach hooks also still see the host.
        child->Invalidate();
        child->_CallDetached();
        child->_CallAllDetached();
        child->_SetHost(nullptr, nullptr);
    }
    // The hooks may have changed the list: look the child up again.
    position = std::find(fChildren.begin(), fChildren.end(), child);
    if (position != fChildren.end())
        fChildren.erase(position);
    child->fParent = nullptr;
    child->SetNextHandler(nullptr);
    return true;
}

bool BView::RemoveSelf()
{
    if (fParent != nullptr)
        return fParent->RemoveChild(this);
    if (fBitmap != nullptr)
        return fBitmap->RemoveChild(this);
    return false;
}

BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return fChildren[index];
}

BView* BView::NextSibling() const
{
    if (fParent == nullptr)
        return nullptr;
    const auto& siblings = fParent->fChildren;
    auto position = std::find(siblings.begin(), siblings.end(), this);
    if (position == siblings.end() || position + 1 == siblings.end())
        return nullptr;
    return *(position + 1);
}

BView* BView::PreviousSibling() const
{
    if (fParent == nullptr)
        return nullptr;
    const auto& siblings = fParent->fChildren;
    auto position = std::find(siblings.begin(), siblings.end(), this);
    if (position == siblings.end() || position == siblings.begin())
        return nullptr;
    return *(position - 1);
}

// Searches depth first, starting with this view itself, and returns the first match. With
// duplicate names, an earlier child's whole subtree wins over a later child.
BView* BView::FindView(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    if (Name() != nullptr && strcmp(Name(), name) == 0)
        return const_cast<BView*>(this);
    for (BView* child : fChildren) {
        if (BView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

// Moves a subtree to another host, or to none when both arguments are null. Leaving the old window
// and joining the new one are separate steps, so a direct change from one window to another does
// both.
void BView::_SetHost(BWindow* window, BBitmap* bitmap)
{
    if (fWindow != nullptr && window != fWindow) {
        fWindow->_ViewRemoved(this);
        fWindow->RemoveHandler(this);
    }
    // Must be worked out before fWindow is overwritten, or a new window would look like the
    // current one and the handler would not be added.
    bool added = window != nullptr && fWindow != window;
    fWindow = window;
    fBitmap = bitmap;
    if (added) {
        window->AddHandler(this);
        // Messages a view does not handle climb through its parents, and the topmost view passes
        // them to the window.
        SetNextHandler(fParent != nullptr ? static_cast<BHandler*>(fParent) : window);
    }
    for (BView* child : fChildren)
        child->_SetHost(window, bitmap);
}

// Parents hear of it before their children. The loop reads the size afresh and uses an index
// because a hook may change fChildren, which would invalidate an iterator.
void BView::_CallAttached()
{
    AttachedToWindow();
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->_CallAttached();
}

// Children come first here, so when a view's AllAttached runs, the hooks of the views below it
// have run too.
void BView::_CallAllAttached()
{
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->_CallAllAttached();
    AllAttached();
}

void BView::_CallDetached()
{
    DetachedFromWindow();
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->_CallDetached();
}

void BView::_CallAllDetached()
{
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->_CallAllDetached();
    AllDetached();
}

// Finds the deepest visible view under where, which is in this view's coordinates. Children are
// tried from last to first, so the later of two overlapping ones wins. For a child at (10, 10),
// the point (15, 12) goes on as (5, 2). When no child is hit, this view is the answer; its own
// frame and hide level are left to the caller.
BView* BView::_ViewAt(BPoint where)
{
    for (auto child = fChildren.rbegin(); child != fChildren.rend(); ++child) {
        BView* view = *child;
        if (view->fHideLevel > 0 || !view->fFrame.Contains(where))
            continue;
        return view->_ViewAt(where - view->fFrame.LeftTop());
    }
    return this;
}

// Collects focus candidates in tree order, parent before children. A hidden view ends the descent,
// since its children are hidden with it.
void BView::_AddNavigable(std::vector<BView*>* views)
{
    if (fHideLevel > 0)
        return;
    if ((fFlags & B_NAVIGABLE) != 0)
        views->push_back(this);
    for (BView* child : fChildren)
        child->_AddNavigable(views);
}

// #pragma mark - geometry

BRect BView::Bounds() const
{
    return fFrame.OffsetToCopy(0, 0);
}

// The common end of the moving and resizing calls. Nothing happens when the frame is unchanged, so
// a hook that sets the same frame again does not recurse.
void BView::_SetFrame(BRect frame)
{
    BRect old = fFrame;
    if (old == frame)
        return;
    bool attached = fWindow != nullptr;
    // Marks the old place while fFrame still describes it; the second Invalidate below marks the
    // new one.
    if (attached)
        Invalidate();
    fFrame = frame;
    float dx = frame.Width() - old.Width();
    float dy = frame.Height() - old.Height();
    // A mere move leaves the children alone, because their frames are relative to this view.
    if (dx != 0 || dy != 0) {
        for (size_t i = 0; i < fChildren.size(); i++)
            fChildren[i]->_ParentResized(dx, dy);
    }
    // The frame hooks are for views in a window that asked for them with B_FRAME_EVENTS. They run
    // after the children have been resized, so FrameResized sees the final layout.
    if (!attached)
        return;
    Invalidate();
    if ((fFlags & B_FRAME_EVENTS) == 0)
        return;
    if (old.LeftTop() != frame.LeftTop())
        FrameMoved(frame.LeftTop());
    if (dx != 0 || dy != 0)
        FrameResized(frame.Width(), frame.Height());
}

namespace {

// How far an edge with this rule moves when the parent grows by delta.
float EdgeShift(uint32 rule, float delta)
{
    switch (rule) {
    case 3: // bottom
    case 4: // right
        return delta;
    case 5: // centre
        return delta / 2;
    default:
        return 0;
    }
}

} // namespace

// Applies the resizing mode, which holds one four-bit rule per edge: top, left, bottom, right from
// high bits to low. If the parent widens by 20 and just the right edge has rule 4, the view grows
// by 20; if the left edge has rule 4 too, it moves by 20 and keeps its width.
void BView::_ParentResized(float dx, float dy)
{
    BRect frame = fFrame;
    frame.top += EdgeShift((fResizingMode >> 12) & 0xf, dy);
    frame.left += EdgeShift((fResizingMode >> 8) & 0xf, dx);
    frame.bottom += EdgeShift((fResizingMode >> 4) & 0xf, dy);
    frame.right += EdgeShift(fResizingMode & 0xf, dx);
    _SetFrame(frame);
}

void BView::MoveBy(float dx, float dy)
{
    _SetFrame(fFrame.OffsetByCopy(dx, dy));
}
void BView::MoveTo(BPoint where)
{
    _SetFrame(fFrame.OffsetToCopy(where));
}
void BView::MoveTo(float x, float y)
{
    MoveTo(BPoint(x, y));
}

void BView::ResizeBy(float dx, float dy)
{
    ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

// Sizes follow BRect, whose right edge is the last pixel inside: a width of 9 gives ten pixels.
void BView::ResizeTo(float width, float height)
{
    BRect frame = fFrame;
    frame.right = frame.left + width;
    frame.bottom = frame.top + height;
    _SetFrame(frame);
}

// The default is the current size, so ResizeToPreferred changes nothing unless a subclass
// overrides this.
void BView::GetPreferredSize(float* width, float* height)
{
    if (width != nullptr)
        *width = fFrame.Width();
    if (height != nullptr)
        *height = fFrame.Height();
}

void BView::ResizeToPreferred()
{
    float width = 0;
    float height = 0;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void BView::SetFlags(uint32 flags)
{
    fFlags = flags;
}

// Hiding is counted: after two calls of Hide it takes two of Show before the view appears, and the
// redraw is requested on that last step.
void BView::Show()
{
    if (--fHideLevel == 0)
        Invalidate();
}

void BView::Hide()
{
    // The first Hide requests the redraw that uncovers what is beneath. _VisibleInTarget ignores
    // fHideLevel, so the area is still found after the count has gone up.
    if (fHideLevel++ == 0)
        Invalidate();
}

bool BView::IsHidden() const
{
    for (const BView* view = this; view != nullptr; view = view->fParent) {
        if (view->fHideLevel > 0)
            return true;
    }
    return fWindow != nullptr && fWindow->IsHidden();
}

// The position of this view's origin in the window's or bitmap's coordinates, summed up to the
// root. A view at (5, 5) in a parent at (10, 20) under a root at (0, 0) gives (15, 25).
BPoint BView::_OffsetInTarget() const
{
    BPoint offset;
    for (const BView* view = this; view != nullptr; view = view->fParent)
        offset += view->fFrame.LeftTop();
    return offset;
}

void BView::ConvertToParent(BPoint* point) const
{
    *point += fFrame.LeftTop();
}
BPoint BView::ConvertToParent(BPoint point) const
{
    return point + fFrame.LeftTop();
}
void BView::ConvertFromParent(BPoint* point) const
{
    *point -= fFrame.LeftTop();
}
BPoint BView::ConvertFromParent(BPoint point) const
{
    return point - fFrame.LeftTop();
}
void BView::ConvertToParent(BRect* rect) const
{
    rect->OffsetBy(fFrame.LeftTop());
}
BRect BView::ConvertToParent(BRect rect) const
{
    return rect.OffsetByCopy(fFrame.LeftTop());
}
void BView::ConvertFromParent(BRect* rect) const
{
    rect->OffsetBy(-fFrame.LeftTop());
}
BRect BView::ConvertFromParent(BRect rect) const
{
    return rect.OffsetByCopy(-fFrame.LeftTop());
}

// Without a window there is no screen position to add, and the result stays in the coordinates of
// the topmost view's host.
BPoint BView::ConvertToScreen(BPoint point) const
{
    BPoint screen = point + _OffsetInTarget();
    if (fWindow != nullptr)
        screen += fWindow->Frame().LeftTop();
    return screen;
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
    BPoint local = point - _OffsetInTarget();
    if (fWindow != nullptr)
        local -= fWindow->Frame().LeftTop();
    return local;
}

void BView::ConvertToScreen(BPoint* point) const
{
    *point = ConvertToScreen(*point);
}
void BView::ConvertFromScreen(BPoint* point) const
{
    *point = ConvertFromScreen(*point);
}

BRect BView::ConvertToScreen(BRect rect) const
{
    return rect.OffsetByCopy(ConvertToScreen(B_ORIGIN));
}

// Conversion is a pure shift, so converting the origin yields the offset for the whole rectangle.
// With the window at (100, 50) and the view at (10, 10) in it, that is (-110, -60).
BRect BView::ConvertFromScreen(BRect rect) const
{
    return rect.OffsetByCopy(ConvertFromScreen(B_ORIGIN));
}

void BView::ConvertToScreen(BRect* rect) const
{
    *rect = ConvertToScreen(*rect);
}
void BView::ConvertFromScreen(BRect* rect) const
{
    *rect = ConvertFromScreen(*rect);
}

// #pragma mark - drawing state

void BView::SetViewColor(rgb_color color)
{
    fViewColor = color;
    // The background must be painted again, unlike with the high and low colours, which affect
    // just later drawing calls.
    Invalidate();
}

void BView::SetViewColor(uchar r, uchar g, uchar b, uchar a)
{
    SetViewColor(make_color(r, g, b, a));
}
void BView::SetHighColor(rgb_color color)
{
    fState->draw.highColor = color;
}
void BView::SetHighColor(uchar r, uchar g, uchar b, uchar a)
{
    SetHighColor(make_color(r, g, b, a));
}
rgb_color BView::HighColor() const
{
    return fState->draw.highColor;
}
void BView::SetLowColor(rgb_color color)
{
    fState->draw.lowColor = color;
}
void BView::SetLowColor(uchar r, uchar g, uchar b, uchar a)
{
    SetLowColor(make_color(r, g, b, a));
}
rgb_color BView::LowColor() const
{
    return fState->draw.lowColor;
}
void BView::SetDrawingMode(drawing_mode mode)
{
    fState->draw.mode = mode;
}
drawing_mode BView::DrawingMode() const
{
    return fState->draw.mode;
}

void BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
    fState->draw.sourceAlpha = srcAlpha;
    fState->draw.alphaFunction = alphaFunc;
}

void BView::GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const
{
    if (srcAlpha != nullptr)
        *srcAlpha = fState->draw.sourceAlpha;
    if (alphaFunc != nullptr)
        *alphaFunc = fState->draw.alphaFunction;
}

void BView::SetPenSize(float size)
{
    fState->draw.penSize = size;
}
float BView::PenSize() const
{
    return fState->draw.penSize;
}
void BView::MovePenTo(BPoint where)
{
    fState->pen = where;
}
void BView::MovePenTo(float x, float y)
{
    fState->pen = BPoint(x, y);
}
void BView::MovePenBy(float dx, float dy)
{
    fState->pen += BPoint(dx, dy);
}
BPoint BView::PenLocation() const
{
    return fState->pen;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (font != nullptr)
        fState->draw.font = *font;
}

void BView::GetFont(BFont* font) const
{
    if (font != nullptr)
        *font = fState->draw.font;
}

void BView::SetFontSize(float size)
{
    fState->draw.font.SetSize(size);
}
void BView::GetFontHeight(font_height* height) const
{
    fState->draw.font.GetHeight(height);
}
float BView::StringWidth(const char* string) const
{
    return string != nullptr ? fState->draw.font.StringWidth(string) : 0;
}
float BView::StringWidth(const char* string, int32 length) const
{
    return string != nullptr ? fState->draw.font.StringWidth(string, length) : 0;
}

// Saves a copy and leaves the current state in force, so changes made from here on last until the
// matching PopState.
void BView::PushState()
{
    fStateStack.push_back(*fState);
}

void BView::PopState()
{
    if (fStateStack.empty())
        return;
    *fState = fStateStack.back();
    fStateStack.pop_back();
}

// #pragma mark - drawing

BBitmap* BView::_Target() const
{
    // Null for a view without a host, which _Paint takes as a reason to draw nothing.
    return fWindow != nullptr ? fWindow->_FrameBitmap() : fBitmap;
}

// The view's bounds cut by the frame of each ancestor, in target coordinates. The result is
// invalid when the view lies wholly outside one of them.
BRect BView::_VisibleInTarget() const
{
    BRect visible = Bounds().OffsetByCopy(_OffsetInTarget());
    // An ancestor's frame is in its own parent's coordinates, so the loop takes off the ancestor's
    // corner before using the offset. For a view at (5, 5) in a parent at (10, 20) under a root at
    // (0, 0), it starts at (10, 20) and is (0, 0) when the parent's frame is shifted.
    BPoint offset = _OffsetInTarget() - fFrame.LeftTop();
    for (const BView* view = fParent; view != nullptr; view = view->fParent) {
        offset -= view->fFrame.LeftTop();
        visible = visible & view->fFrame.OffsetByCopy(offset);
    }
    return visible;
}

namespace {

// The whole pixels whose centres lie in rect.
BRect Pixels(BRect rect)
{
    // Pixel centres lie on whole numbers: an edge pair 0.5 to 9.5 becomes 1 to 9. A sliver from
    // 0.2 to 0.8 holds no centre and becomes 1 to 0, which is invalid.
    return BRect(std::ceil(rect.left), std::ceil(rect.top), std::floor(rect.right),
                 std::floor(rect.bottom));
}

// Removes hole from every rectangle of rects (all in whole pixels).
void Subtract(std::vector<BRect>* rects, BRect hole)
{
    if (std::none_of(rects->begin(), rects->end(),
                     [&](const BRect& r) { return r.Intersects(hole); }))
        return;
    std::vector<BRect> result;
    for (const BRect& r : *rects) {
        if (!r.Intersects(hole)) {
            result.push_back(r);
            continue;
        }
        // The side parts span just the rows the hole shares with r, so the four parts do not
        // overlap. The steps of 1 are there because edges are inclusive. Cutting 3..5 by 3..5 out
        // of 0..9 by 0..9 leaves rows 0..2 and 6..9 at full width, and in rows 3..5 the columns
        // 0..2 and 6..9.
        float top = std::max(r.top, hole.top);
        float bottom = std::min(r.bottom, hole.bottom);
        BRect parts[] = {BRect(r.left, r.top, r.right, hole.top - 1),
                         BRect(r.left, hole.bottom + 1, r.right, r.bottom),
                         BRect(r.left, top, hole.left - 1, bottom),
                         BRect(hole.right + 1, top, r.right, bottom)};
        for (const BRect& part : parts) {
            // Where the hole reaches an edge of r, the part on that side comes out inverted and is
            // dropped. A hole that covers r leaves nothing of it.
            if (part.IsValid())
                result.push_back(part);
        }
    }
    rects->swap(result);
}

} // namespace

// Where the view may draw, in the target's pixels: its visible part without its children
// (except while it draws after them), and inside an update only the part being updated.
std::vector<BRect> BView::_ClipRects() const
{
    BBitmap* target = _Target();
    BRect visible = _VisibleInTarget();
    if (target != nullptr)
        visible = visible & target->Bounds();
    if (fWindow != nullptr && fWindow->_UpdateClip().IsValid())
        visible = visible & fWindow->_UpdateClip();
    std::vector<BRect> rects;
    // Rounding waits until the intersections are done, because Subtract steps by whole pixels and
    // needs whole edges.
    visible = Pixels(visible);
    if (!visible.IsValid())
        return rects;
    rects.push_back(visible);
    if (fWindow != nullptr && fWindow->_DrawingAfterChildren() == this)
        return rects;
    BPoint offset = _OffsetInTarget();
    for (const BView* child : fChildren) {
        // A hidden child gives its area back to this view.
        if (child->fHideLevel != 0)
            continue;
        // Most children lie outside the part being updated: nothing to take away then.
        BRect frame = child->fFrame.OffsetByCopy(offset);
        if (frame.left > visible.right || frame.right < visible.left ||
            frame.top > visible.bottom || frame.bottom < visible.top)
            continue;
        Subtract(&rects, Pixels(frame));
    }
    return rects;
}

// The way to the pixels for the drawing calls. The painter lives for one call, and paint runs
// before this returns, which is why the callers' lambdas may capture their arguments by reference.
// A hidden view or an empty clip ends it early.
template <typename Paint> void BView::_Paint(Paint paint)
{
    BBitmap* target = _Target();
    if (target == nullptr || IsHidden())
        return;
    std::vector<BRect> clip = _ClipRects();
    if (clip.empty())
        return;
    BPrivate::Painter painter(target);
    painter.SetState(fState->draw);
    // Worked out for each call instead of being kept in the view's state, so drawing follows when
    // this view or an ancestor moves. Callers pass plain view coordinates.
    painter.State().origin = _OffsetInTarget();
    painter.SetClipping(clip);
    paint(painter);
    if (fWindow != nullptr) {
        BRect painted;
        // The first rectangle replaces the default one, which is invalid but sits at 0, 0 and
        // would stretch the union to the target's corner. The window gets one rectangle around the
        // clip, even if the call touched fewer pixels.
        for (const BRect& rect : clip)
            painted = painted.IsValid() ? painted | rect : rect;
        fWindow->_FramePainted(painted);
    }
}

void BView::FillRect(BRect rect, const pattern& p)
{
    _Paint([&](BPrivate::Painter& painter) { painter.FillRect(rect, p); });
}

void BView::StrokeRect(BRect rect, const pattern& p)
{
    _Paint([&](BPrivate::Painter& painter) { painter.StrokeRect(rect, p); });
}

void BView::StrokeLine(BPoint to, const pattern& p)
{
    StrokeLine(fState->pen, to, p);
}

void BView::StrokeLine(BPoint from, BPoint to, const pattern& p)
{
    _Paint([&](BPrivate::Painter& painter) { painter.StrokeLine(from, to, p); });
    // Outside the lambda, so the pen moves even when nothing could be painted, and a chain of
    // lines keeps its shape while partly or wholly hidden.
    fState->pen = to;
}

void BView::FillEllipse(BRect rect, const pattern& p)
{
    _Paint([&](BPrivate::Painter& painter) { painter.FillEllipse(rect, p); });
}

void BView::StrokeEllipse(BRect rect, const pattern& p)
{
    _Paint([&](BPrivate::Painter& painter) { painter.StrokeEllipse(rect, p); });
}

void BView::FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p)
{
    _Paint([&](BPrivate::Painter& painter) { painter.FillTriangle(a, b, c, p); });
}

void BView::DrawString(const char* string, int32 length)
{
    DrawString(string, length, fState->pen);
}

void BView::DrawString(const char* string, BPoint where)
{
    DrawString(string, -1, where);
}

void BView::DrawString(const char* string, int32 length, BPoint where)
{
    if (string == nullptr)
        return;
    _Paint([&](BPrivate::Painter& painter) { painter.DrawString(string, where, length); });
    // A negative length stands for the whole string. The pen then moves to the end of the text,
    // painted or not: from (10, 20) with a width of 35 it goes to (45, 20), so the next DrawString
    // continues there.
    float width = length < 0 ? StringWidth(string) : StringWidth(string, length);
    fState->pen = where + BPoint(width, 0);
}

void BView::_DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest)
{
    if (bitmap == nullptr || !bitmap->IsValid())
        return;
    _Paint([&](BPrivate::Painter& painter) { painter.DrawBitmap(bitmap, source, dest); });
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
    DrawBitmap(bitmap, fState->pen);
}

// The destination has the bitmap's own size, so nothing is scaled: bounds 0..15 drawn at 4 become
// 4..19, sixteen pixels on both sides. The null check must come before Bounds() is called.
void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    if (bitmap != nullptr)
        _DrawBitmap(bitmap, bitmap->Bounds(), bitmap->Bounds().OffsetToCopy(where));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect dest)
{
    if (bitmap != nullptr)
        _DrawBitmap(bitmap, bitmap->Bounds(), dest);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest)
{
    _DrawBitmap(bitmap, source, dest);
}

// The asynchronous variants draw at once, like their plain counterparts, so the bitmap is no
// longer needed by the view after they return.
void BView::DrawBitmapAsync(const BBitmap* bitmap)
{
    DrawBitmap(bitmap);
}
void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where)
{
    DrawBitmap(bitmap, where);
}
void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect dest)
{
    DrawBitmap(bitmap, dest);
}
void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect dest)
{
    DrawBitmap(bitmap, source, dest);
}

void BView::Invalidate()
{
    Invalidate(Bounds());
}

// Takes view coordinates and reports the visible part to the window, without drawing here. A view
// in a bitmap has nobody to ask for a redraw, so the call does nothing.
void BView::Invalidate(BRect rect)
{
    if (fWindow == nullptr)
        return;
    BRect dirty = rect.OffsetByCopy(_OffsetInTarget()) & _VisibleInTarget();
    if (dirty.IsValid())
        fWindow->_Invalidate(dirty, this);
}

// #pragma mark - input

void BView::MakeFocus(bool focus)
{
    if (fWindow == nullptr)
        return;
    // Giving up the focus works just for the view that holds it, so MakeFocus(false) cannot take
    // it from another.
    if (focus)
        fWindow->_SetFocus(this);
    else if (IsFocus())
        fWindow->_SetFocus(nullptr);
}

bool BView::IsFocus() const
{
    return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue)
{
    BPoint where;
    uint32 pressed = 0;
    if (fWindow != nullptr)
        fWindow->_GetMouse(&where, &pressed);
    // The window reports the pointer in its own coordinates, and the offset turns that into this
    // view's. Either result pointer may be null.
    if (location != nullptr)
        *location = where - _OffsetInTarget();
    if (buttons != nullptr)
        *buttons = pressed;
}

status_t BView::SetMouseEventMask(uint32 mask, uint32 options)
{
    if (fWindow == nullptr)
        return B_ERROR;
    return fWindow->_SetMouseEventMask(this, mask, options);
}

// Takes ownership of image even when the drag cannot start, so the caller must not use or delete
// it afterwards. Without a replyTo, this view gets the replies.
void BView::DragMessage(BMessage* message, BBitmap* image, drawing_mode mode, BPoint offset,
                        BHandler* replyTo)
{
    if (fWindow == nullptr || message == nullptr) {
        delete image;
        return;
    }
    fWindow->_StartDrag(this, message, image, mode, offset, replyTo != nullptr ? replyTo : this);
}

void BView::DragMessage(BMessage* message, BBitmap* image, BPoint offset, BHandler* replyTo)
{
    DragMessage(message, image, B_OP_COPY, offset, replyTo);
}

void BView::DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo)
{
    BPoint where;
    GetMouse(&where, nullptr, false);
    // The offset is where the pointer sits inside dragRect: a pointer at (12, 15) and a corner at
    // (10, 10) give (2, 5).
    DragMessage(message, nullptr, B_OP_COPY, where - dragRect.LeftTop(), replyTo);
}
