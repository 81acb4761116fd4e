#pragma once

#include <atomic>

#include <ZBitmapView.h>

// The background of a whole window: a small image (the tile) repeated over the view, with
// the child views drawn over it. The tile is a plain panel-coloured square by default; a
// dropped image becomes a darkened tile that fits the view, and kClearBackground restores the
// panel. Children that compose their drawing offscreen ask DrawBackground() for what lies under
// them, so that they look transparent over it.
class ZBackgroundBitmapView : public ZBitmapView
{
public:
    ZBackgroundBitmapView(BRect frame, const char* name, uint32 flags);
    ~ZBackgroundBitmapView() override;

    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void DrawAfterChildren(BRect updateRect) override;

    // Paints into target, whose origin is the top-left corner of screenRect, the part of the
    // background under screenRect (in screen coordinates), with the target's current state.
    virtual void DrawBackground(BView* target, BRect screenRect);

    // Makes the tile from bitmap (the caller keeps it), or the default tile for NULL.
    status_t SetBitmap(const BBitmap* bitmap);

private:
    struct Grid;
    Grid _GridFor(BRect area) const;
    void _ReceiveDrop(BMessage* message);
    const BBitmap* _Backdrop();

    // The tile repeated over the whole view, made on the window's thread when first drawn
    // after the tile or the view's size changed: drawing an area then costs one copy, not a
    // copy per tile. fTileChanges counts the tile's replacements (under the write lock).
    BBitmap* fBackdrop;
    std::atomic<uint32> fTileChanges;
    uint32 fBackdropChanges;
};
