#include "ZBitmapView.h"

#include "ZBackgroundBitmapView.h"
#include "ZUserNotice.h"

#include <AppDefs.h>
#include <AtomicFileWriter.h>
#include <Bitmap.h>
#include <BitmapStream.h>
#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <ImageDecoderProcess.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <Mime.h>
#include <NodeInfo.h>
#include <OS.h>
#include <Path.h>
#include <String.h>
#include <TranslatorRoster.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>

namespace {

constexpr uint32 kDecodedBitmap = 'bits';
constexpr uint32 kRedrawRequest = 'Mupd';
constexpr float kDragThreshold = 5;
const char* const kSourceField = "marrowfern:source";

// The bitmap views alive in this process. A drag message names its source view by address;
// the address is used only while it belongs to a live view, so a stale or forged pointer is
// never followed.
std::mutex sViewsLock;
std::set<const ZBitmapView*> sViews;

// The name of a file to create inside a folder: one plain component, never a way out of it.
bool is_plain_file_name(const char* name)
{
    return name != NULL && name[0] != '\0' && strchr(name, '/') == NULL && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

// The folder that a drop target names, only when the reference leads to an existing folder
// at exactly the path it names (no link on the way redirects it elsewhere).
status_t open_named_folder(const entry_ref& ref, BDirectory* folder)
{
    char named[B_PATH_NAME_LENGTH];
    if (ref.get_path(named, sizeof(named)) != B_OK)
        return B_BAD_VALUE;
    BEntry entry(&ref, true);
    BPath resolved;
    if (entry.InitCheck() != B_OK || !entry.IsDirectory() || entry.GetPath(&resolved) != B_OK)
        return B_ENTRY_NOT_FOUND;
    BPath normalized(named, NULL, true);
    if (normalized.InitCheck() != B_OK || resolved != normalized)
        return B_NOT_ALLOWED;
    return folder->SetTo(&entry);
}

// The translator output type of the best quality for a MIME type, 0 when none offers it.
uint32 best_output_type(BTranslatorRoster* roster, const char* mimeType)
{
    translator_id* translators = NULL;
    int32 count = 0;
    roster->GetAllTranslators(&translators, &count);
    uint32 wanted = 0;
    float bestQuality = 0;
    for (int32 i = 0; i < count; i++) {
        const translation_format* formats = NULL;
        int32 formatCount = 0;
        if (roster->GetOutputFormats(translators[i], &formats, &formatCount) != B_OK)
            continue;
        for (int32 j = 0; j < formatCount; j++) {
            if (strcasecmp(formats[j].MIME, mimeType) == 0 && formats[j].quality > bestQuality) {
                bestQuality = formats[j].quality;
                wanted = formats[j].type;
            }
        }
    }
    delete[] translators;
    return wanted;
}

bool is_plain_bitmap_view(const ZBitmapView* view)
{
    return dynamic_cast<const ZBackgroundBitmapView*>(view) == NULL;
}

status_t path_for_ref(const entry_ref& ref, BPath* path)
{
    BEntry entry(&ref, true);
    status_t status = entry.InitCheck();
    if (status == B_OK)
        status = entry.GetPath(path);
    return status;
}

} // namespace

ZBitmapView::ZBitmapView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags | B_WILL_DRAW),
      fBitmap(new BBitmap(frame.OffsetToCopy(B_ORIGIN), B_RGBA32)), fDragBitmap(NULL),
      fAcceptsDrop(true), fDropHighlight(false), fTracking(false), fDragStarted(false),
      fMouseDownPoint(B_ORIGIN)
{
    std::lock_guard<std::mutex> guard(sViewsLock);
    sViews.insert(this);
}

ZBitmapView::~ZBitmapView()
{
    {
        std::lock_guard<std::mutex> guard(sViewsLock);
        sViews.erase(this);
    }
    // Wait for everyone using the image to leave; the lock's own destructor then sees that
    // we are the writer and does not lock again.
    fLocker.WriteLock();
    delete fDragBitmap;
    delete fBitmap;
}

void ZBitmapView::AttachedToWindow()
{
    BView::AttachedToWindow();
    SetViewColor(B_TRANSPARENT_COLOR);
}

void ZBitmapView::Draw(BRect updateRect)
{
    if (ReadLock()) {
        DrawBitmap(fBitmap);
        ReadUnlock();
    }
    if (fDropHighlight) {
        PushState();
        SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
        SetPenSize(2);
        BRect bounds = Bounds();
        StrokeRect(BRect(bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1));
        PopState();
    }
}

status_t ZBitmapView::SetBitmap(const BBitmap* bitmap)
{
    if (bitmap == NULL)
        return B_ERROR;

    BBitmap work(fBitmap->Bounds(), fBitmap->ColorSpace(), true);
    if (work.Lock()) {
        BView* view = new BView(work.Bounds(), "", 0, 0);
        work.AddChild(view);
        view->DrawBitmap(bitmap, view->Bounds());
        view->Sync();
        work.Unlock();
    }
    if (WriteLock()) {
        memcpy(fBitmap->Bits(), work.Bits(), fBitmap->BitsLength());
        WriteUnlock();
    }
    ShowChange();
    return B_OK;
}

void ZBitmapView::ShowChange()
{
    // The window's dirty region and the watcher list belong to the window's thread; a
    // caller on another thread (SetBitmap may come from anywhere) takes the window's lock.
    // The image's own lock is never held here, so a drawing window cannot wait on us.
    bool locked = LockLooper();
    Invalidate();
    NotifyChange();
    if (locked)
        UnlockLooper();
}

void ZBitmapView::NotifyChange()
{
    BMessage notice(kBitmapChangedNotice);
    notice.AddString("name", Name());
    SendNotices(kBitmapChangedNotice, &notice);
}

void ZBitmapView::MouseDown(BPoint where)
{
    if (!ReadLock())
        return;
    delete _ExchangeDragBitmap(new BBitmap(fBitmap));
    ReadUnlock();

    status_t status = SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    if (status != B_OK) {
        fprintf(stderr, "SetMouseEventMask: %s\n", strerror(status));
        return;
    }
    fTracking = true;
    fDragStarted = false;
    fMouseDownPoint = where;
}

void ZBitmapView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
    if (fTracking && !fDragStarted) {
        BRect still(fMouseDownPoint.x - kDragThreshold, fMouseDownPoint.y - kDragThreshold,
                    fMouseDownPoint.x + kDragThreshold, fMouseDownPoint.y + kDragThreshold);
        if (!still.Contains(where)) {
            fDragStarted = true;
            StartDragging();
        }
    }
    if (!fAcceptsDrop)
        return;
    if (transit == B_EXITED_VIEW) {
        fDropHighlight = false;
        Invalidate();
    } else if (transit == B_ENTERED_VIEW && _IsAcceptableDrag(dragMessage)) {
        fDropHighlight = true;
        Draw(Bounds());
    }
}

bool ZBitmapView::_IsAcceptableDrag(const BMessage* dragMessage) const
{
    if (dragMessage == NULL || dragMessage->what != B_SIMPLE_DATA)
        return false;
    void* source = NULL;
    if (dragMessage->FindPointer(kSourceField, &source) == B_OK && source != NULL && source != this)
        return true;

    entry_ref ref;
    BMimeType type;
    if (dragMessage->FindRef("refs", &ref) != B_OK || BMimeType::GuessMimeType(&ref, &type) != B_OK)
        return false;
    BMimeType super;
    return type.GetSupertype(&super) == B_OK && strcasecmp(super.Type(), "image") == 0;
}

void ZBitmapView::MouseUp(BPoint where)
{
    fDropHighlight = false;
    fTracking = false;
    fDragStarted = false;
}

void ZBitmapView::StartDragging()
{
    BMessage message(B_SIMPLE_DATA);
    message.AddInt32("be:actions", B_COPY_TARGET);
    if (fAcceptsDrop)
        message.AddInt32("be:actions", B_TRASH_TARGET);
    message.AddString("be:types", B_FILE_MIME_TYPE);

    if (BTranslatorRoster* roster = BTranslatorRoster::Default()) {
        translator_id* translators = NULL;
        int32 count = 0;
        roster->GetAllTranslators(&translators, &count);
        for (int32 i = 0; i < count; i++) {
            const translation_format* formats = NULL;
            int32 formatCount = 0;
            if (roster->GetOutputFormats(translators[i], &formats, &formatCount) != B_OK)
                continue;
            for (int32 j = 0; j < formatCount; j++) {
                if (formats[j].group == B_TRANSLATOR_BITMAP &&
                    formats[j].type != B_TRANSLATOR_BITMAP) {
                    message.AddString("be:filetypes", formats[j].MIME);
                    message.AddString("be:type_descriptions", formats[j].name);
                    break;
                }
            }
        }
        delete[] translators;
    }
    message.AddString("be:clip_name", "Image Clip");
    message.AddPointer(kSourceField, this);

    BBitmap* image = fDragBitmap != NULL ? new BBitmap(fDragBitmap) : NULL;
    DragMessage(&message, image, B_OP_BLEND, fMouseDownPoint, NULL);
}

void ZBitmapView::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case B_SIMPLE_DATA:
        _ReceiveDrop(message);
        break;
    case B_COPY_TARGET:
        _WriteFile(message);
        break;
    case B_TRASH_TARGET:
        ClearToWhite();
        break;
    case kDecodedBitmap:
        if (BBitmap* bitmap = TakeDecodedBitmap(message)) {
            SetBitmap(bitmap);
            delete bitmap;
        }
        break;
    case kRedrawRequest:
        RedrawNow();
        break;
    default:
        BView::MessageReceived(message);
        break;
    }
}

bool ZBitmapView::IgnoresDrop(const BMessage* message) const
{
    return message->WasDropped() && !fAcceptsDrop;
}

void ZBitmapView::_ReceiveDrop(BMessage* message)
{
    if (IgnoresDrop(message))
        return;
    BBitmap* image = NULL;
    if (TakeSourceImage(message, is_plain_bitmap_view, &image)) {
        SetBitmap(image);
        delete image;
        return;
    }
    ReadDroppedFile(message);
}

bool ZBitmapView::TakeSourceImage(const BMessage* message,
                                  bool (*accepts)(const ZBitmapView* source), BBitmap** image)
{
    void* pointer = NULL;
    if (message->IsSourceRemote() || message->FindPointer(kSourceField, &pointer) != B_OK ||
        pointer == NULL || pointer == this)
        return false;

    std::lock_guard<std::mutex> guard(sViewsLock);
    auto found = sViews.find(static_cast<const ZBitmapView*>(pointer));
    if (found == sViews.end() || !accepts(*found))
        return false;
    const BBitmap* dragBitmap = (*found)->fDragBitmap;
    *image = dragBitmap != NULL ? new BBitmap(dragBitmap) : NULL;
    return true;
}

// A view in another window may be copying the drag image at this moment (a drop from there
// onto that window); the views' lock keeps the image alive while it does.
BBitmap* ZBitmapView::_ExchangeDragBitmap(BBitmap* bitmap)
{
    std::lock_guard<std::mutex> guard(sViewsLock);
    BBitmap* previous = fDragBitmap;
    fDragBitmap = bitmap;
    return previous;
}

void ZBitmapView::ReadDroppedFile(const BMessage* message)
{
    entry_ref ref;
    BPath path;
    if (message->FindRef("refs", &ref) != B_OK || path_for_ref(ref, &path) != B_OK)
        return;

    BMessage* request = new BMessage(0);
    request->AddMessenger("replyto", BMessenger(this));
    request->AddRef("refs", &ref);
    thread_func body = [](void* data) { return reader(static_cast<BMessage*>(data)); };
    thread_id thread = spawn_thread(body, "reader", B_NORMAL_PRIORITY, request);
    if (thread < 0 || resume_thread(thread) != B_OK) {
        ZUserNotice::Report("*** ERROR: %s", strerror(thread < 0 ? thread : B_ERROR));
        delete request;
    }
}

int32 ZBitmapView::reader(BMessage* request)
{
    if (request == NULL)
        return B_ERROR;

    BMessenger replyTo;
    entry_ref ref;
    BPath path;
    BBitmap* bitmap = NULL;
    status_t status = request->FindMessenger("replyto", &replyTo);
    if (status == B_OK)
        status = request->FindRef("refs", &ref);
    if (status == B_OK)
        status = path_for_ref(ref, &path);
    if (status == B_OK) {
        // A dropped file may be made to break a decoder library, so it is decoded in a
        // process of its own. The reason of a failed decoding is more use to the reader of
        // the error line than a bare B_ERROR.
        status = BImageDecoderProcess().DecodeFile(path.Path(), &bitmap);
        if (status == B_OK && bitmap == NULL)
            status = B_ERROR;
    }
    if (status == B_OK) {
        BMessage reply(kDecodedBitmap);
        reply.AddPointer("bitmap", bitmap);
        status = replyTo.SendMessage(&reply, (BHandler*)NULL, B_INFINITE_TIMEOUT);
    }
    if (status != B_OK) {
        ZUserNotice::Report("*** ERROR: %s", strerror(status));
        delete bitmap;
    }
    delete request;
    return status;
}

BBitmap* ZBitmapView::TakeDecodedBitmap(const BMessage* reply)
{
    // Only a reader thread of this process can hand over a bitmap by address.
    if (reply->IsSourceRemote())
        return NULL;
    void* bitmap = NULL;
    if (reply->FindPointer("bitmap", &bitmap) != B_OK)
        return NULL;
    return static_cast<BBitmap*>(bitmap);
}

void ZBitmapView::ClearToWhite()
{
    if (WriteLock()) {
        memset(fBitmap->Bits(), 0xFF, fBitmap->BitsLength());
        WriteUnlock();
    }
    ShowChange();
}

void ZBitmapView::RedrawNow()
{
    // Coalesce the requests already queued: the last one removed stands for them all.
    BMessage* kept = NULL;
    BMessageQueue* queue = Looper() != NULL ? Looper()->MessageQueue() : NULL;
    if (queue != NULL && queue->Lock()) {
        while (BMessage* pending = queue->FindMessage(kRedrawRequest)) {
            queue->RemoveMessage(pending);
            delete kept;
            kept = pending;
        }
        queue->Unlock();
    }
    if (ReadLock()) {
        DrawBitmap(fBitmap, B_ORIGIN);
        ReadUnlock();
    }
    delete kept;
}

void ZBitmapView::_WriteFile(BMessage* request)
{
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    if (roster == NULL)
        return;
    // The stream owns the drag image from here on, whatever happens below.
    BBitmapStream stream(_ExchangeDragBitmap(NULL));

    entry_ref folderRef;
    const char* name = NULL;
    BDirectory folder;
    if (request->FindRef("directory", &folderRef) != B_OK ||
        request->FindString("name", &name) != B_OK || !is_plain_file_name(name) ||
        open_named_folder(folderRef, &folder) != B_OK)
        return;
    // A link already at that name is the user's, and could lead the write outside the folder.
    BEntry existing(&folder, name, false);
    if (existing.InitCheck() == B_OK && existing.IsSymLink())
        return;
    const char* mimeType = NULL;
    if (request->FindString("be:filetypes", &mimeType) != B_OK)
        return;

    // Written aside and renamed over the name only once the image is all there: a request
    // that cannot be carried out leaves whatever had that name as it was.
    BEntry folderEntry;
    BPath path;
    if (folder.GetEntry(&folderEntry) != B_OK || path.SetTo(&folderEntry) != B_OK ||
        path.Append(name) != B_OK)
        return;
    BPrivate::AtomicFileWriter file(path.Path());
    uint32 wanted = best_output_type(roster, mimeType);
    if (file.InitCheck() != B_OK ||
        roster->Translate(&stream, NULL, NULL, &file, wanted, 0, NULL) != B_OK ||
        file.Commit() != B_OK)
        return;
    BNode written(path.Path());
    BNodeInfo info(&written);
    info.SetType(mimeType);
}
