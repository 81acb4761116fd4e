#include "ZSlider.h"

#include "ZBackgroundBitmapView.h"

#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <File.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Resources.h>
#include <Roster.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr float kThickness = 28;
constexpr type_code kThumbResourceType = 'BBMP';
const char* const kThumbResourceName = "Slider Nob";
constexpr uint8 kBevelAlpha = 64;
// The notice a background view sends when its picture changes.
constexpr uint32 kBackgroundChanged = 'bmch';

rgb_color grey(int32 value)
{
    uint8 v = uint8(std::clamp<int32>(value, 0, 255));
    return rgb_color{v, v, v, kBevelAlpha};
}

} // namespace

ZSlider::ZSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, orientation posture, uint32 resizingMode,
                 uint32 flags)
    : BSlider(frame, name, label, message, minValue, maxValue, posture, B_BLOCK_THUMB, resizingMode,
              flags),
      fThumbBitmap(NULL), fOffscreen(NULL), fOffscreenView(NULL), fBackgroundView(NULL),
      fBarCache(NULL), fBarCacheValid(false)
{
    if (posture == B_VERTICAL)
        ResizeTo(kThickness, Bounds().Height());
    else
        ResizeTo(Bounds().Width(), kThickness);

    _LoadThumb();

    fOffscreen = new BBitmap(Bounds().OffsetToCopy(B_ORIGIN), B_RGBA32, true, false);
    if (fOffscreen->Lock()) {
        fOffscreenView = new BView(fOffscreen->Bounds(), "", 0, 0);
        fOffscreen->AddChild(fOffscreenView);
        fOffscreen->Unlock();
    }
    fBarCache = new BBitmap(fOffscreen->Bounds(), B_RGBA32);
    SetViewColor(B_TRANSPARENT_COLOR);
}

ZSlider::~ZSlider()
{
    delete fOffscreen;
    delete fBarCache;
    delete fThumbBitmap;
}

void ZSlider::_LoadThumb()
{
    app_info info;
    if (be_app == NULL || be_app->GetAppInfo(&info) != B_OK)
        return;
    BFile file(&info.ref, B_READ_ONLY);
    BResources resources;
    if (file.InitCheck() != B_OK || resources.SetTo(&file) != B_OK)
        return;
    size_t size = 0;
    const void* data = resources.LoadResource(kThumbResourceType, kThumbResourceName, &size);
    BMessage archive;
    if (data == NULL || archive.Unflatten(static_cast<const char*>(data), size) != B_OK)
        return;
    BArchivable* object = BBitmap::Instantiate(&archive);
    fThumbBitmap = dynamic_cast<BBitmap*>(object);
    if (fThumbBitmap == NULL)
        delete object;
}

void ZSlider::AttachedToWindow()
{
    BSlider::AttachedToWindow();
    for (BView* view = Parent(); view != NULL; view = view->Parent()) {
        if (ZBackgroundBitmapView* background = dynamic_cast<ZBackgroundBitmapView*>(view)) {
            fBackgroundView = background;
            break;
        }
    }
    fBarCacheValid = false;
    if (fBackgroundView != NULL)
        fBackgroundView->StartWatching(this, kBackgroundChanged);
}

void ZSlider::DetachedFromWindow()
{
    if (fBackgroundView != NULL)
        fBackgroundView->StopWatching(this, kBackgroundChanged);
    BSlider::DetachedFromWindow();
}

void ZSlider::MessageReceived(BMessage* message)
{
    if (message->what == B_OBSERVER_NOTICE_CHANGE &&
        message->GetInt32(B_OBSERVE_WHAT_CHANGE, 0) == int32(kBackgroundChanged)) {
        fBarCacheValid = false;
        Invalidate();
        return;
    }
    BSlider::MessageReceived(message);
}

void ZSlider::Draw(BRect updateRect)
{
    DrawSlider();
}

void ZSlider::SetValue(int32 value)
{
    BSlider::SetValue(value);
}

void ZSlider::SetEnabled(bool enabled)
{
    BSlider::SetEnabled(enabled);
}

void ZSlider::SetPosition(float position)
{
    BSlider::SetPosition(position);
}

void ZSlider::DrawSlider()
{
    if (fOffscreen == NULL || fOffscreenView == NULL)
        return;
    if (fOffscreen->Lock()) {
        _ComposeBar();
        DrawHashMarks();
        DrawThumb();
        DrawFocusMark();
        DrawText();
        fOffscreenView->Sync();
        fOffscreen->Unlock();
    }
    DrawBitmap(fOffscreen);
}

void ZSlider::_ComposeBar()
{
    size_t length = size_t(fOffscreen->BitsLength());
    bool cacheFits = fBarCache != NULL && size_t(fBarCache->BitsLength()) == length;
    if (cacheFits && fBarCacheValid) {
        memcpy(fOffscreen->Bits(), fBarCache->Bits(), length);
        return;
    }
    DrawBar();
    // Only a bar drawn over its background is worth keeping: before the slider is attached
    // there is none yet.
    if (cacheFits && Window() != NULL) {
        memcpy(fBarCache->Bits(), fOffscreen->Bits(), length);
        fBarCacheValid = true;
    }
}

void ZSlider::DrawBar()
{
    BRect bar = BarFrame();
    float l = bar.left, t = bar.top, r = bar.right, b = bar.bottom;
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    int32 br = (panel.red + 2 * panel.green + panel.blue) / 4;
    BView* view = fOffscreenView;
    view->PushState();

    if (fBackgroundView != NULL) {
        view->SetDrawingMode(B_OP_COPY);
        fBackgroundView->DrawBackground(view, ConvertToScreen(Bounds()));
    }

    // The bevel: translucent greys over the background.
    view->SetDrawingMode(B_OP_ALPHA);
    view->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_OVERLAY);
    view->SetHighColor(grey(510 - br));
    view->FillRect(BRect(l, t, r, b));
    view->SetHighColor(grey(3 * br - 510));
    view->FillRect(BRect(l, t, r, b).InsetByCopy(3, 3));
    view->SetHighColor(grey(192 - br));
    view->StrokeLine(BPoint(l, t), BPoint(r - 2, t));
    view->StrokeLine(BPoint(l, t), BPoint(l, b - 2));
    view->SetHighColor(grey(256 - br));
    view->StrokeRect(BRect(l + 1, t + 1, r - 2, b - 2));
    view->SetHighColor(grey(320 - br));
    view->StrokeLine(BPoint(l + 2, t + 2), BPoint(r - 3, t + 2));
    view->StrokeLine(BPoint(l + 2, t + 2), BPoint(l + 2, b - 3));

    if (Orientation() == B_VERTICAL) {
        // The groove is opaque.
        view->SetDrawingMode(B_OP_COPY);
        view->SetHighColor(144, 144, 144, 64);
        view->StrokeLine(BPoint(l + 10, t + 1), BPoint(l + 10, b - 3));
        view->SetHighColor(0, 0, 0, 64);
        view->StrokeLine(BPoint(l + 11, t + 1), BPoint(l + 11, b - 3));
        view->StrokeLine(BPoint(l + 11, t + 1), BPoint(l + 15, t + 1));
        view->SetHighColor(80, 80, 80, 64);
        view->FillRect(BRect(l + 12, t + 2, l + 15, b - 3));
        view->SetHighColor(255, 255, 255, 64);
        view->StrokeLine(BPoint(l + 16, t + 1), BPoint(l + 16, b - 3));
    }
    view->PopState();
}

void ZSlider::DrawThumb()
{
    BView* view = fOffscreenView;
    view->PushState();
    if (IsEnabled()) {
        view->SetDrawingMode(B_OP_ALPHA);
        view->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
    } else {
        // Averaged with what lies under it, the thumb looks faded.
        view->SetDrawingMode(B_OP_BLEND);
    }
    if (fThumbBitmap != NULL)
        view->DrawBitmapAsync(fThumbBitmap, ThumbFrame().LeftTop());
    view->PopState();
}

void ZSlider::DrawHashMarks() {}

void ZSlider::DrawFocusMark() {}

void ZSlider::DrawText() {}

BRect ZSlider::BarFrame() const
{
    return Bounds();
}

// The thumb image's bounds; without an image, those of the 18 by 24 pixel image it should
// have been, so that the geometry stays the same.
BRect ZSlider::_ThumbBounds() const
{
    return fThumbBitmap != NULL ? fThumbBitmap->Bounds() : BRect(0, 0, 17, 23);
}

BRect ZSlider::ThumbFrame() const
{
    BRect bar = BarFrame();
    BRect thumb = _ThumbBounds();
    float low = bar.bottom - 3 - thumb.Height();
    float high = bar.top + 1;
    float y = low - Position() * (low - high);
    return thumb.OffsetToCopy(5, y);
}

int32 ZSlider::ValueForPoint(BPoint point) const
{
    if (Orientation() == B_HORIZONTAL)
        return 0;
    BRect bar = BarFrame();
    float half = 0.5f * _ThumbBounds().Height();
    float top = bar.top + 1 + half;
    float bottom = bar.bottom - 3 - half;
    return int32(127.0 * (bottom - point.y) / (bottom - top) + 0);
}
