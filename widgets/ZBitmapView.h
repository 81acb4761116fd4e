#pragma once

#include <MultiLocker.h>
#include <Point.h>
#include <View.h>

#include "ZBitmapViewMessages.h"

class BBitmap;
class BMessage;

// A view that shows one image of a fixed size and trades images with the desktop by drag
// and drop: dropped image files are decoded on a thread of their own, images dragged from
// another bitmap view are taken directly, and the image can be dragged out as a file in any
// translator's format or to the trash. The image is guarded by a reader/writer lock so that
// it may be replaced from any thread while the window draws it.
class ZBitmapView : public BView
{
public:
    ZBitmapView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~ZBitmapView() override;

    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;

    // Shows bitmap scaled to the view's image; the caller keeps bitmap. B_ERROR for NULL.
    status_t SetBitmap(const BBitmap* bitmap);
    void SetAcceptsDrop(bool accept) { fAcceptsDrop = accept; }
    void StartDragging();

    bool ReadLock() { return fLocker.ReadLock(); }
    bool ReadUnlock() { return fLocker.ReadUnlock(); }
    bool WriteLock() { return fLocker.WriteLock(); }
    bool WriteUnlock() { return fLocker.WriteUnlock(); }

    // Body of the thread that decodes one dropped file and posts it back as 'bits'.
    static int32 reader(BMessage* request);

protected:
    // The parts of message handling that subclasses share.
    bool IgnoresDrop(const BMessage* message) const;
    // A copy of the drag image of the bitmap view that a local drag message names as its
    // source, when that view is alive, is not this one and passes accepts(); *image is
    // then the copy (NULL when the source had none) and the caller owns it.
    bool TakeSourceImage(const BMessage* message, bool (*accepts)(const ZBitmapView* source),
                         BBitmap** image);
    void ReadDroppedFile(const BMessage* message);
    // The decoded bitmap of a reader thread's 'bits' reply, owned by the caller, or NULL.
    static BBitmap* TakeDecodedBitmap(const BMessage* reply);
    void ClearToWhite();
    void RedrawNow();
    void NotifyChange();
    // Invalidates the view and notifies its watchers under the window's lock, so that any
    // thread may show a new image.
    void ShowChange();

    BBitmap* fBitmap;
    BBitmap* fDragBitmap;
    bool fAcceptsDrop;
    bool fDropHighlight;
    bool fTracking;
    bool fDragStarted;
    BPoint fMouseDownPoint;
    MultiLocker fLocker;

private:
    void _ReceiveDrop(BMessage* message);
    void _WriteFile(BMessage* request);
    BBitmap* _ExchangeDragBitmap(BBitmap* bitmap);
    bool _IsAcceptableDrag(const BMessage* dragMessage) const;
};
