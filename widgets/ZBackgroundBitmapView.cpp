#include "ZBackgroundBitmapView.h"

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Message.h>

#include <algorithm>
#include <cmath>

#include "ZBitmapViewMessages.h"

namespace {

constexpr uint32 kDecodedBitmap = 'bits';

bool is_background_view(const ZBitmapView* view)
{
    return dynamic_cast<const ZBackgroundBitmapView*>(view) != NULL;
}

// The default tile's side in pixels; no tile is made smaller where the view has room.
constexpr int32 kDefaultTileSide = 33;

BBitmap* make_default_tile()
{
    BBitmap* tile = new BBitmap(BRect(0, 0, kDefaultTileSide - 1, kDefaultTileSide - 1), B_RGBA32);
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    uint8 pixel[4] = {panel.blue, panel.green, panel.red, panel.alpha};
    uint8* row = static_cast<uint8*>(tile->Bits());
    for (int32 y = 0; y < tile->PixelHeight(); y++, row += tile->BytesPerRow()) {
        for (int32 x = 0; x < tile->PixelWidth(); x++)
            std::copy(pixel, pixel + 4, row + 4 * x);
    }
    return tile;
}

// An image smaller than the view in both directions keeps its size; any other is scaled
// down, keeping its proportions, until it fits the view in one direction.
BBitmap* make_image_tile(const BBitmap* bitmap, BRect viewBounds)
{
    BRect source = bitmap->Bounds();
    if (viewBounds.Height() > source.Height() && viewBounds.Width() > source.Width())
        return new BBitmap(bitmap, true);
    float scale =
        std::min(viewBounds.Width() / source.Width(), viewBounds.Height() / source.Height());
    BRect bounds(0, 0, source.Width() * scale, source.Height() * scale);
    return new BBitmap(bounds, B_RGB32, true);
}

// Draws the image over the whole tile, then darkens it by a quarter.
void paint_tile(BBitmap* tile, const BBitmap* bitmap)
{
    if (!tile->Lock())
        return;
    BView* view = new BView(tile->Bounds(), "", 0, 0);
    tile->AddChild(view);
    view->DrawBitmapAsync(bitmap, view->Bounds());
    view->SetDrawingMode(B_OP_ALPHA);
    view->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_OVERLAY);
    view->SetHighColor(0, 0, 0, 64);
    view->FillRect(view->Bounds());
    view->Sync();
    tile->Unlock();
}

// How many periods of a small tile one large tile holds along one direction: enough for
// the default tile's side where the view has room, and at least one.
int32 periods_for(int32 period, float viewSize)
{
    int32 wanted = (kDefaultTileSide - 2) / period + 1;
    // n periods span n * period + 1 pixels; the view has its bounds size plus one.
    int32 room = std::max<int32>(int32(std::ceil(viewSize)) / period, 1);
    return std::min(wanted, room);
}

// A tile narrower or lower than the default one is laid out inside a larger tile on its
// own grid (each pixel shows the small tile's pixel at its position modulo the period, as
// the overlapping tiles would), so the background looks the same while a redraw draws no
// more tiles than with the default one. A tile of one pixel column or row could not cover
// its period at all: its last column or row of every update stayed unpainted.
BBitmap* enlarge_small_tile(BBitmap* tile, BRect viewBounds)
{
    BRect bounds = tile->Bounds();
    int32 periodX = std::max<int32>(bounds.IntegerWidth(), 1);
    int32 periodY = std::max<int32>(bounds.IntegerHeight(), 1);
    if (tile->PixelWidth() >= kDefaultTileSide && tile->PixelHeight() >= kDefaultTileSide)
        return tile;
    int32 width = periodX * periods_for(periodX, viewBounds.Width()) + 1;
    int32 height = periodY * periods_for(periodY, viewBounds.Height()) + 1;
    if (tile->PixelWidth() >= kDefaultTileSide)
        width = tile->PixelWidth();
    if (tile->PixelHeight() >= kDefaultTileSide)
        height = tile->PixelHeight();

    BBitmap source(tile->Bounds(), B_RGBA32);
    if (source.ImportBits(tile) != B_OK)
        return tile;
    color_space space = tile->ColorSpace() == B_RGB32 ? B_RGB32 : B_RGBA32;
    BBitmap* large = new BBitmap(BRect(0, 0, width - 1, height - 1), space, true);
    if (large->InitCheck() != B_OK) {
        delete large;
        return tile;
    }
    for (int32 y = 0; y < height; y++) {
        const uint32* from = reinterpret_cast<const uint32*>(
            static_cast<const uint8*>(source.Bits()) +
            std::min(y % periodY, source.PixelHeight() - 1) * source.BytesPerRow());
        uint32* to = reinterpret_cast<uint32*>(static_cast<uint8*>(large->Bits()) +
                                               y * large->BytesPerRow());
        for (int32 x = 0; x < width; x++)
            to[x] = from[std::min(x % periodX, source.PixelWidth() - 1)];
    }
    delete tile;
    return large;
}

} // namespace

// Where tiles go to cover an area: the first tile's corner and the grid's periods. A period
// is the tile's bounds size rounded up, so neighbouring tiles overlap by one pixel.
struct ZBackgroundBitmapView::Grid
{
    int32 x0;
    int32 y0;
    int32 width;
    int32 height;
};

ZBackgroundBitmapView::ZBackgroundBitmapView(BRect frame, const char* name, uint32 flags)
    : ZBitmapView(frame, name, B_FOLLOW_ALL, flags | B_WILL_DRAW), fBackdrop(NULL), fTileChanges(0),
      fBackdropChanges(0)
{
    SetBitmap(NULL);
}

ZBackgroundBitmapView::~ZBackgroundBitmapView()
{
    delete fBackdrop;
}

status_t ZBackgroundBitmapView::SetBitmap(const BBitmap* bitmap)
{
    BBitmap* tile;
    if (bitmap == NULL) {
        tile = make_default_tile();
    } else {
        tile = make_image_tile(bitmap, Bounds());
        if (tile->InitCheck() != B_OK) {
            // Nothing sensible fits (a view or image without area): keep the old tile.
            status_t status = tile->InitCheck();
            delete tile;
            return status;
        }
        paint_tile(tile, bitmap);
        tile = enlarge_small_tile(tile, Bounds());
    }
    if (WriteLock()) {
        delete fBitmap;
        fBitmap = tile;
        fTileChanges.fetch_add(1, std::memory_order_relaxed);
        WriteUnlock();
    } else {
        delete tile;
    }
    ShowChange();
    return B_OK;
}

ZBackgroundBitmapView::Grid ZBackgroundBitmapView::_GridFor(BRect area) const
{
    Grid grid;
    // A tile of a single pixel column or row still needs a period that moves on.
    grid.width = std::max<int32>(fBitmap->Bounds().IntegerWidth(), 1);
    grid.height = std::max<int32>(fBitmap->Bounds().IntegerHeight(), 1);
    // Rounded down to the grid, also left of or above the origin.
    auto snap = [](float at, int32 period) {
        int32 whole = int32(at);
        int32 start = whole / period * period;
        return start > whole ? start - period : start;
    };
    grid.x0 = snap(area.left, grid.width);
    grid.y0 = snap(area.top, grid.height);
    return grid;
}

void ZBackgroundBitmapView::Draw(BRect updateRect)
{
    if (!ReadLock())
        return;
    // The whole tiles that meet the update rectangle, copied from the tiled backdrop in one
    // step: one clipped copy instead of one per tile.
    Grid grid = _GridFor(updateRect);
    BRect tiles(grid.x0, grid.y0, grid.x0, grid.y0);
    while (tiles.right < updateRect.right)
        tiles.right += grid.width;
    while (tiles.bottom < updateRect.bottom)
        tiles.bottom += grid.height;
    tiles = tiles & Bounds();
    const BBitmap* backdrop = _Backdrop();
    if (backdrop != NULL && tiles.IsValid())
        DrawBitmap(backdrop, tiles, tiles);
    ReadUnlock();
}

void ZBackgroundBitmapView::DrawBackground(BView* target, BRect screenRect)
{
    BRect area = ConvertFromScreen(screenRect);
    if (!ReadLock())
        return;
    Grid grid = _GridFor(area);
    for (int32 y = grid.y0; y < area.bottom; y += grid.height) {
        for (int32 x = grid.x0; x < area.right; x += grid.width)
            target->DrawBitmap(fBitmap, BPoint(x - area.left, y - area.top));
    }
    ReadUnlock();
}

// Called with the read lock held, on the window's thread.
const BBitmap* ZBackgroundBitmapView::_Backdrop()
{
    BRect bounds = Bounds().OffsetToCopy(B_ORIGIN);
    uint32 changes = fTileChanges.load(std::memory_order_relaxed);
    if (fBackdrop != NULL && fBackdrop->Bounds() == bounds && fBackdropChanges == changes)
        return fBackdrop;
    delete fBackdrop;
    fBackdrop = new BBitmap(bounds, B_RGBA32, true);
    if (fBackdrop->InitCheck() != B_OK || !fBackdrop->Lock()) {
        delete fBackdrop;
        fBackdrop = NULL;
        return NULL;
    }
    BView* view = new BView(bounds, "", 0, 0);
    fBackdrop->AddChild(view);
    Grid grid = _GridFor(bounds);
    for (int32 y = grid.y0; y < bounds.bottom; y += grid.height) {
        for (int32 x = grid.x0; x < bounds.right; x += grid.width)
            view->DrawBitmap(fBitmap, BPoint(x, y));
    }
    view->Sync();
    fBackdrop->Unlock();
    fBackdropChanges = changes;
    return fBackdrop;
}

void ZBackgroundBitmapView::DrawAfterChildren(BRect updateRect) {}

void ZBackgroundBitmapView::AttachedToWindow()
{
    ZBitmapView::AttachedToWindow();
}

void ZBackgroundBitmapView::MouseDown(BPoint where)
{
    ZBitmapView::MouseDown(where);
}

void ZBackgroundBitmapView::MouseUp(BPoint where)
{
    ZBitmapView::MouseUp(where);
}

void ZBackgroundBitmapView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {}

void ZBackgroundBitmapView::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kClearBackground:
        SetBitmap(NULL);
        break;
    case B_SIMPLE_DATA:
        _ReceiveDrop(message);
        break;
    case B_TRASH_TARGET:
        ZBitmapView::MessageReceived(message);
        fTileChanges.fetch_add(1, std::memory_order_relaxed);
        break;
    case kDecodedBitmap:
        if (BBitmap* bitmap = TakeDecodedBitmap(message)) {
            SetBitmap(bitmap);
            delete bitmap;
        }
        break;
    default:
        // The copy and trash requests and 'Mupd' work on the tile as on any image.
        ZBitmapView::MessageReceived(message);
        break;
    }
}

void ZBackgroundBitmapView::_ReceiveDrop(BMessage* message)
{
    if (IgnoresDrop(message))
        return;
    BBitmap* image = NULL;
    if (TakeSourceImage(message, is_background_view, &image)) {
        SetBitmap(image);
        delete image;
        return;
    }
    ReadDroppedFile(message);
}
