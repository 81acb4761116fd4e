#pragma once

#include <Archivable.h>
#include <GraphicsDefs.h>
#include <Rect.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A bitmap: pixels in memory, drawn with DrawBitmap and, when it accepts views, drawn into
// by the views attached to it.
//
// The view-hosting members AddChild, RemoveChild, ChildAt, CountChildren and FindView are
// declared here but defined by the view half of the kit (BitmapViews.cpp), which keeps the
// attached views in a BPrivate::BitmapViewHost subclass of its own. The destructor deletes
// that host, and with it the views.

class BMessage;
class BView;

// Creation flags.
constexpr uint32 B_BITMAP_CLEAR_TO_WHITE = 0x00000001;
constexpr uint32 B_BITMAP_ACCEPTS_VIEWS = 0x00000002;
constexpr uint32 B_BITMAP_IS_AREA = 0x00000004;
constexpr uint32 B_BITMAP_IS_LOCKED = 0x00000008;
constexpr uint32 B_BITMAP_IS_CONTIGUOUS = 0x00000010;
constexpr uint32 B_BITMAP_IS_OFFSCREEN = 0x00000020;
constexpr uint32 B_BITMAP_WILL_OVERLAY = 0x00000040;
constexpr uint32 B_BITMAP_RESERVE_OVERLAY_CHANNEL = 0x00000080;
constexpr uint32 B_BITMAP_NO_SERVER_LINK = 0x00000100;
// The kit's own: a bitmap to be drawn onto windows (an offscreen picture that views draw
// into) holds as many device pixels per unit as the screen shows (see _CreateScaled), so
// that it stays as sharp as the windows. Its Bits() are those device pixels.
constexpr uint32 B_BITMAP_SCALES_WITH_SCREEN = 0x00000200;

// Bitmaps of more pixels than this are refused (construction fails, archives are rejected).
constexpr int32 kMaxBitmapPixels = 64 * 1024 * 1024;

namespace BPrivate {

// What the view half attaches to a bitmap that accepts views.
class BitmapViewHost
{
public:
    virtual ~BitmapViewHost() = default;
};

} // namespace BPrivate

// Colour spaces: B_RGBA32, B_RGB32, B_RGB24, B_CMAP8 and B_GRAY8; any other makes an
// invalid bitmap (InitCheck() B_BAD_VALUE). Rows are padded to four bytes unless a row
// length is given.
class BBitmap : public BArchivable
{
public:
    BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow = B_ANY_BYTES_PER_ROW);
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
            bool needsContiguous = false);
    // Deep copies: the pixels are copied, the attached views are not.
    BBitmap(const BBitmap* source, bool acceptsViews = false, bool needsContiguous = false);
    BBitmap(const BBitmap& source);
    explicit BBitmap(BMessage* archive);
    ~BBitmap() override;

    BBitmap& operator=(const BBitmap&) = delete;

    // Archive fields: "class" "BBitmap", "_frame" (rect), "_cspace", "_bmflags",
    // "_rowbytes" (int32) and "_data" (raw, the pixels as stored).
    status_t Archive(BMessage* into, bool deep = true) const override;
    // A new bitmap from an archive, or NULL when any field is missing or inconsistent.
    static BArchivable* Instantiate(BMessage* from);

    status_t InitCheck() const { return fInitStatus; }
    bool IsValid() const { return fInitStatus == B_OK; }

    BRect Bounds() const { return fBounds; }
    void* Bits() const { return fBits; }
    int32 BitsLength() const { return fBitsLength; }
    int32 BytesPerRow() const { return fBytesPerRow; }
    color_space ColorSpace() const { return fColorSpace; }
    uint32 Flags() const { return fFlags; }
    // Pixel counts: Bounds().IntegerWidth() + 1 and IntegerHeight() + 1 (times the device
    // scale of the kit's scaled bitmaps, below).
    int32 PixelWidth() const { return fPixelWidth; }
    int32 PixelHeight() const { return fPixelHeight; }

    // Copies length bytes of data in colour space space into the pixels from offset on;
    // B_RGB32/B_RGBA32/B_RGB24/B_CMAP8/B_GRAY8 data is converted when spaces differ.
    void SetBits(const void* data, int32 length, int32 offset, color_space space);
    status_t ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
                        color_space space);
    status_t ImportBits(const BBitmap* bitmap);

    // A recursive lock owned by the bitmap; the views attached to it draw only under it.
    bool Lock();
    void Unlock();
    // True when the calling thread holds the lock.
    bool IsLocked() const;

    // View hosting, defined by the view half of the kit.
    void AddChild(BView* view);
    bool RemoveChild(BView* view);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* FindView(BPoint point) const;

    // The same picture drawn at 2 or 3 device pixels per unit (its PixelWidth() and
    // PixelHeight() that multiple of this bitmap's), for high-density screens: drawn in
    // this bitmap's place on targets of at least that scale. The bitmap takes form, and
    // deletes it at once when its size does not fit (false) or it is not valid.
    bool AddScaledForm(BBitmap* form);
    // The form for a target of the given scale: the one of the largest scale up to it, or
    // this bitmap.
    const BBitmap* _FormFor(int32 scale) const;

    // For the kit's own frames on a high-density screen: a bitmap that holds scale x scale
    // device pixels per unit of bounds. Views and the painter draw into it in the units of
    // bounds; Bits(), BytesPerRow(), PixelWidth() and PixelHeight() are the device pixels.
    // Copies keep the scale. scale is held to 1..3.
    static BBitmap* _CreateScaled(BRect bounds, color_space space, bool acceptsViews, int32 scale);
    int32 _DeviceScale() const { return fDeviceScale; }

    // For the view half: the host object of attached views, owned by the bitmap.
    BPrivate::BitmapViewHost* _ViewHost() const { return fViewHost; }
    void _SetViewHost(BPrivate::BitmapViewHost* host);

private:
    BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow, int32 scale);
    void _Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow);
    void _CopyFrom(const BBitmap& source);
    void _MakeOpaque();
    void _CopyForms(const BBitmap& source);

    BRect fBounds;
    color_space fColorSpace = B_NO_COLOR_SPACE;
    uint32 fFlags = 0;
    int32 fPixelWidth = 0;
    int32 fPixelHeight = 0;
    int32 fDeviceScale = 1;
    int32 fBytesPerRow = 0;
    int32 fBitsLength = 0;
    uint8* fBits = nullptr;
    status_t fInitStatus = B_NO_INIT;

    std::recursive_mutex fLock;
    std::atomic<std::thread::id> fLockOwner{};
    int32 fLockCount = 0;

    BPrivate::BitmapViewHost* fViewHost = nullptr;
    std::vector<BBitmap*> fForms; // owned, by rising scale
};
