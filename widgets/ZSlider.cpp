#include "ZSlider.h"

#include "ZBackgroundBitmapView.h"
#include "ZReadoutGlyphs.h"

#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <File.h>
#include <FrameClock.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Resources.h>
#include <Roster.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The fixed offsets in DrawBar(), ThumbFrame() and _DrawLights() reach 25 units from the left
// edge, so they count on this width.
constexpr float kThickness = 28;
constexpr type_code kThumbResourceType = 'BBMP';
const char* const kThumbResourceName = "Slider Nob";
// The same thumb at two and three device pixels per unit, for high-density screens.
const char* const kThumbFormResourceNames[] = {"Slider Nob 2x", "Slider Nob 3x"};
constexpr uint8 kBevelAlpha = 64;
// The notice a background view sends when its picture changes.
constexpr uint32 kBackgroundChanged = 'bmch';
constexpr uint32 kReadoutExpired = 'Zrdx';
// How long a readout stays after the value stopped changing.
constexpr bigtime_t kReadoutHold = 1000000;

const rgb_color kReadoutBox = {40, 40, 40, 255};
const rgb_color kChannelLight = {80, 255, 80, 255};
const rgb_color kSecondLightColor = {255, 176, 32, 255};

// The clamp is needed because the bevel's formulas leave the range of a byte: 294 becomes 255 and
// -24 becomes 0.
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
    // The resize has to come before the bitmaps are made, as they take their size from Bounds().
    if (posture == B_VERTICAL)
        ResizeTo(kThickness, Bounds().Height());
    else
        ResizeTo(Bounds().Width(), kThickness);

    _LoadThumb();

    // At the screen's resolution, so that the fader is as sharp as the window around it.
    fOffscreen = new BBitmap(Bounds().OffsetToCopy(B_ORIGIN),
                             B_BITMAP_ACCEPTS_VIEWS | B_BITMAP_SCALES_WITH_SCREEN, B_RGBA32);
    if (fOffscreen->Lock()) {
        // Once added, the view belongs to the bitmap and is deleted with it, which is why the
        // destructor does not delete it.
        fOffscreenView = new BView(fOffscreen->Bounds(), "", 0, 0);
        fOffscreen->AddChild(fOffscreenView);
        fOffscreen->Unlock();
    }
    // The same bounds, scaling flag and colour space as the offscreen give the same byte layout,
    // so _ComposeBar() can copy rows with memcpy().
    fBarCache = new BBitmap(fOffscreen->Bounds(), B_BITMAP_SCALES_WITH_SCREEN, B_RGBA32);
    // Without a view colour the window does not erase the slider before Draw(), which would
    // flicker.
    SetViewColor(B_TRANSPARENT_COLOR);
}

ZSlider::~ZSlider()
{
    delete fOffscreen;
    delete fBarCache;
    delete fThumbBitmap;
}

// Reads the thumb from the resources of the running application's own file. On failure
// fThumbBitmap stays NULL, and the slider keeps working with the geometry of _ThumbBounds() but
// draws no thumb.
void ZSlider::_LoadThumb()
{
    app_info info;
    if (be_app == NULL || be_app->GetAppInfo(&info) != B_OK)
        return;
    BFile file(&info.ref, B_READ_ONLY);
    BResources resources;
    if (file.InitCheck() != B_OK || resources.SetTo(&file) != B_OK)
        return;
    fThumbBitmap = _LoadBitmap(&resources, kThumbResourceName);
    if (fThumbBitmap == NULL)
        return;
    // The larger forms are optional: a missing one is passed over silently, a refused one is
    // reported, and the base bitmap serves in both cases.
    for (const char* name : kThumbFormResourceNames) {
        BBitmap* form = _LoadBitmap(&resources, name);
        if (form != NULL && !fThumbBitmap->AddScaledForm(form))
            fprintf(stderr, "ZSlider: \"%s\" is not a whole multiple of \"%s\"; not used\n", name,
                    kThumbResourceName);
    }
}

// An archived bitmap from the resources, or NULL.
BBitmap* ZSlider::_LoadBitmap(BResources* resources, const char* name)
{
    size_t size = 0;
    const void* data = resources->LoadResource(kThumbResourceType, name, &size);
    BMessage archive;
    if (data == NULL || archive.Unflatten(static_cast<const char*>(data), size) != B_OK)
        return NULL;
    BArchivable* object = BBitmap::Instantiate(&archive);
    BBitmap* bitmap = dynamic_cast<BBitmap*>(object);
    // An archive may hold an object of another class; the cast then fails and the object has to be
    // freed here.
    if (bitmap == NULL)
        delete object;
    return bitmap;
}

void ZSlider::AttachedToWindow()
{
    BSlider::AttachedToWindow();
    // The search goes upwards and stops at the nearest background view, the one directly behind
    // the slider.
    for (BView* view = Parent(); view != NULL; view = view->Parent()) {
        if (ZBackgroundBitmapView* background = dynamic_cast<ZBackgroundBitmapView*>(view)) {
            fBackgroundView = background;
            break;
        }
    }
    // A bar cached at an earlier place may show another part of the background.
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
    if (message->what == kReadoutExpired) {
        // Cleared first, because _ScheduleReadoutExpiry() does nothing while it is set. With
        // changes at 0 and 0.4 seconds, the message due at 1.0 finds the end moved to 1.4 and is
        // scheduled again for then. During a press there is no end yet, so it looks again one hold
        // later.
        fExpiryPending = false;
        if (fPressed || system_time() < fReadoutUntil)
            _ScheduleReadoutExpiry(fPressed ? system_time() + kReadoutHold : fReadoutUntil);
        else
            Invalidate();
        return;
    }
    // Watchers receive every notice under this one code; the notice's own code is in the field
    // B_OBSERVE_WHAT_CHANGE.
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
    // Rows outside the update are not shown: their composition can wait.
    fComposeRows = updateRect.OffsetByCopy(-Bounds().left, -Bounds().top);
    // fComposeRows holds only for this call. The empty BRect set afterwards is invalid, which
    // _ComposeBar() takes as a request for all rows, so a DrawSlider() from elsewhere restores the
    // whole bar.
    DrawSlider();
    fComposeRows = BRect();
}

void ZSlider::SetValue(int32 value)
{
    int32 minimum;
    int32 maximum;
    GetLimits(&minimum, &maximum);
    value = std::clamp(value, minimum, maximum);
    if (value == Value())
        return;
    // Only the thumb and what travels with it move: a fader following a dense stream then
    // redraws and shows a small band of itself, not all of it.
    BRect before = _MovingFrame();
    SetValueNoUpdate(value);
    // The band takes in the readout box whether it shows or not.
    Invalidate(before | _MovingFrame());
    if (fReadout != kNoReadout)
        _HoldReadout();
}

void ZSlider::MouseDown(BPoint where)
{
    // Set before the base class begins tracking, so that whatever it changes or draws during the
    // press already shows the readout.
    fPressed = true;
    BSlider::MouseDown(where);
}

void ZSlider::MouseUp(BPoint where)
{
    BSlider::MouseUp(where);
    // With the press over, the readout depends on time alone; _ShowReadout() then starts a full
    // hold from the release.
    fPressed = false;
    if (fReadout != kNoReadout)
        _ShowReadout();
}

void ZSlider::SetReadout(readout_style style)
{
    if (style == fReadout)
        return;
    fReadout = style;
    Invalidate();
}

bool ZSlider::IsReadoutShown() const
{
    return fReadout != kNoReadout && (fPressed || system_time() < fReadoutUntil);
}

void ZSlider::SetShowsCaption(bool shows)
{
    if (shows == fShowsCaption)
        return;
    fShowsCaption = shows;
    Invalidate();
}

void ZSlider::SetActivity(uint32 lights)
{
    if (lights == fActivity)
        return;
    fActivity = lights;
    Invalidate();
}

// Writes the text for one value, clamped to 0 to 127. As a pan, 64 gives "C", 0 gives "L64" and
// 127 gives "R63"; as a value, 127 gives "127". Any other style leaves the text empty.
void ZSlider::FormatReadout(readout_style style, int32 value, char text[16])
{
    text[0] = '\0';
    value = std::clamp<int32>(value, 0, 127);
    if (style == kValueReadout)
        snprintf(text, 16, "%d", int(value));
    else if (style == kPanReadout && value == 64)
        snprintf(text, 16, "C");
    else if (style == kPanReadout)
        snprintf(text, 16, "%c%d", value < 64 ? 'L' : 'R',
                 int(value < 64 ? 64 - value : value - 64));
}

void ZSlider::_ShowReadout()
{
    _HoldReadout();
    Invalidate(_MovingFrame());
}

void ZSlider::_HoldReadout()
{
    fReadoutUntil = system_time() + kReadoutHold;
    _ScheduleReadoutExpiry(fReadoutUntil);
}

// The whole rows of the thumb with its caption and of the readout box on its side of the
// thumb, whether the box shows now or not: a fader that follows a dense stream redraws no
// more than that.
BRect ZSlider::_MovingFrame() const
{
    BRect moving = ThumbFrame();
    if (fReadout != kNoReadout)
        moving = moving | _ReadoutBox();
    BRect bounds = Bounds();
    return BRect(bounds.left, std::floor(moving.top) - 1, bounds.right,
                 std::ceil(moving.bottom) + 1) &
           bounds;
}

// Just above the thumb, or just below it when the thumb is near the top.
BRect ZSlider::_ReadoutBox() const
{
    const ZReadoutGlyphs* glyphs = ZReadoutGlyphs::Default();
    float height = glyphs != NULL ? glyphs->Height() : 0;
    BRect bar = BarFrame();
    BRect thumb = ThumbFrame();
    BRect box(bar.left + 2, thumb.top - height - 1, bar.right - 2, thumb.top - 1);
    if (box.top < bar.top + 1)
        box.OffsetTo(box.left, thumb.bottom + 1);
    return box;
}

// One expiry message at a time: when it comes early (the value changed again meanwhile) it
// is sent on to the new end.
void ZSlider::_ScheduleReadoutExpiry(bigtime_t when)
{
    // Without a looper no message could be delivered. The flag stays clear in that case, so a
    // later call can still schedule one.
    if (fExpiryPending || Looper() == NULL)
        return;
    fExpiryPending = true;
    BPrivate::FrameClock::Default().Schedule(BMessenger(this), kReadoutExpired, when);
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
        // The order is back to front: the bar wipes out the previous thumb and readout, and the
        // later steps draw over it.
        _ComposeBar();
        DrawHashMarks();
        DrawThumb();
        DrawFocusMark();
        DrawText();
        _DrawExtras();
        // Drawing commands run asynchronously in the app_server, so this waits for them before the
        // bitmap is shown.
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
        size_t from = 0;
        size_t to = length;
        int32 units = fOffscreen->Bounds().IntegerHeight() + 1;
        // An invalid rectangle keeps the full range set above. With 100 units and 200 pixel rows,
        // each unit takes two rows of bytes.
        if (fComposeRows.IsValid() && units > 0) {
            // The offscreen may hold several device pixels per unit.
            size_t row = size_t(fOffscreen->BytesPerRow()) * (fOffscreen->PixelHeight() / units);
            from = std::min(length, row * size_t(std::max(0.0f, std::floor(fComposeRows.top))));
            // The last row is included, hence the one added: rows 10 to 20 copy 11 units. The
            // limit to length keeps an update reaching past the bitmap inside the buffer.
            to = std::min(length, row * size_t(std::max(0.0f, std::ceil(fComposeRows.bottom) + 1)));
        }
        // An update wholly outside the bitmap leaves an empty range, and to - from must not wrap
        // around.
        if (from < to)
            memcpy(static_cast<uint8*>(fOffscreen->Bits()) + from,
                   static_cast<const uint8*>(fBarCache->Bits()) + from, to - from);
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
    // Brightness of the panel colour with green counted twice. A panel of 216, 216, 216 gives 216,
    // and the bevel's greys below become 255, 138, 0, 40 and 104, so the bevel follows the user's
    // colours.
    int32 br = (panel.red + 2 * panel.green + panel.blue) / 4;
    BView* view = fOffscreenView;
    view->PushState();

    if (fBackgroundView != NULL) {
        view->SetDrawingMode(B_OP_COPY);
        fBackgroundView->DrawBackground(view, ConvertToScreen(Bounds()));
    }

    // The bevel: translucent greys over the background.
    view->SetDrawingMode(B_OP_ALPHA);
    // In this mode the high colour's alpha sets the strength, so every grey covers about a
    // quarter. The layers add up where they overlap, which makes their order and extent part of
    // the look.
    view->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_OVERLAY);
    view->SetHighColor(grey(510 - br));
    view->FillRect(BRect(l, t, r, b));
    view->SetHighColor(grey(3 * br - 510));
    // The inset leaves a rim three units wide, in which the lines below draw the raised edges.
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
        // The groove runs from 10 to 16, under the middle of an 18 pixel wide thumb that
        // ThumbFrame() puts at 5 to 22.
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

void ZSlider::_DrawExtras()
{
    if (fShowsCaption)
        _DrawCaption();
    if (IsReadoutShown())
        _DrawReadout();
    if (fActivity != 0 && _Composes(_LightsFrame()))
        _DrawLights();
}

// Whether the rows being composed reach into rect: what lies wholly outside them is not
// shown by this composition, and is drawn again when its rows are.
bool ZSlider::_Composes(BRect rect) const
{
    return !fComposeRows.IsValid() || (rect.bottom + 1 >= std::floor(fComposeRows.top) &&
                                       rect.top - 1 <= std::ceil(fComposeRows.bottom));
}

BRect ZSlider::_LightsFrame() const
{
    BRect bar = BarFrame();
    return BRect(bar.left + 23, bar.top + 4, bar.left + 25, bar.top + 13);
}

// Centred on the thumb's face above its index line.
void ZSlider::_DrawCaption()
{
    const ZReadoutGlyphs* glyphs = ZReadoutGlyphs::Default();
    if (glyphs == NULL || Label() == NULL)
        return;
    BRect thumb = ThumbFrame();
    // Width() is right minus left, so one is added for the pixel count: a caption 14 wide on an 18
    // pixel thumb at 5 starts at 7. The floor keeps the glyphs on whole units.
    float x = std::floor(thumb.left + (thumb.Width() + 1 - glyphs->Width(Label())) / 2);
    glyphs->Draw(fOffscreenView, Label(), BPoint(x, thumb.top + 1));
}

void ZSlider::_DrawReadout()
{
    const ZReadoutGlyphs* glyphs = ZReadoutGlyphs::Default();
    if (glyphs == NULL)
        return;
    char text[16];
    FormatReadout(fReadout, Value(), text);
    BRect box = _ReadoutBox();
    BView* view = fOffscreenView;
    view->PushState();
    view->SetDrawingMode(B_OP_COPY);
    view->SetHighColor(kReadoutBox);
    view->FillRect(box);
    view->PopState();
    float x = std::floor(box.left + (box.Width() + 1 - glyphs->Width(text)) / 2);
    glyphs->Draw(view, text, BPoint(x, box.top + 1));
}

// Right of the thumb's travel, so the thumb never hides them.
void ZSlider::_DrawLights()
{
    BRect bar = BarFrame();
    BView* view = fOffscreenView;
    view->PushState();
    view->SetDrawingMode(B_OP_COPY);
    // The bits are tested separately, so both lights can be on at once.
    if ((fActivity & kFirstLight) != 0) {
        view->SetHighColor(kChannelLight);
        view->FillRect(BRect(bar.left + 23, bar.top + 4, bar.left + 25, bar.top + 7));
    }
    if ((fActivity & kSecondLight) != 0) {
        view->SetHighColor(kSecondLightColor);
        view->FillRect(BRect(bar.left + 23, bar.top + 10, bar.left + 25, bar.top + 13));
    }
    view->PopState();
}

// The empty overrides here and below keep BSlider's own marks and texts out of the picture.
void ZSlider::DrawHashMarks() {}

// Keyboard users see where the arrow keys go: a frame around the bar, in the colour every
// focused control of the kit takes.
void ZSlider::DrawFocusMark()
{
    if (!IsFocus() || fOffscreenView == NULL)
        return;
    BView* view = fOffscreenView;
    view->PushState();
    view->SetDrawingMode(B_OP_COPY);
    view->SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
    view->StrokeRect(BarFrame());
    view->PopState();
}

void ZSlider::DrawText() {}

BRect ZSlider::BarFrame() const
{
    // The bar fills the whole view, leaving no margin for labels or marks.
    return Bounds();
}

// The thumb image's bounds; without an image, those of the 18 by 24 pixel image it should
// have been, so that the geometry stays the same.
BRect ZSlider::_ThumbBounds() const
{
    return fThumbBitmap != NULL ? fThumbBitmap->Bounds() : BRect(0, 0, 17, 23);
}

// How far the thumb moves, from one pixel below the bar's top to three above its bottom. A
// fader too short for its thumb has none: the thumb then rests at the top, inside the frame,
// rather than travelling backwards.
float ZSlider::_Travel() const
{
    return std::max(BarFrame().Height() - 4 - _ThumbBounds().Height(), 0.0f);
}

BRect ZSlider::ThumbFrame() const
{
    float high = BarFrame().top + 1;
    float y = high + (1 - Position()) * _Travel();
    return _ThumbBounds().OffsetToCopy(5, y);
}

int32 ZSlider::ValueForPoint(BPoint point) const
{
    if (Orientation() == B_HORIZONTAL)
        return 0;
    // Without travel, no point means any other value than the one the fader has.
    float travel = _Travel();
    if (travel <= 0)
        return Value();
    float top = BarFrame().top + 1 + 0.5f * _ThumbBounds().Height();
    return int32(127.0 * (top + travel - point.y) / travel);
}
