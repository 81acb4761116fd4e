#include "HeadlessDisplay.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <SDL.h>
#include <SDL_image.h>

#include <Bitmap.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

namespace BPrivate {

Display* HeadlessDisplay::Create()
{
    return new HeadlessDisplay();
}

HeadlessDisplay* HeadlessDisplay::Get()
{
    Display::Select("headless");
    return dynamic_cast<HeadlessDisplay*>(Display::Default());
}

HeadlessDisplay::Surface* HeadlessDisplay::_Find(int32 surface)
{
    auto found = fSurfaces.find(surface);
    return found == fSurfaces.end() ? nullptr : &found->second;
}

const HeadlessDisplay::Surface* HeadlessDisplay::_Find(int32 surface) const
{
    auto found = fSurfaces.find(surface);
    return found == fSurfaces.end() ? nullptr : &found->second;
}

int32 HeadlessDisplay::CreateSurface(const SurfaceParams& params, DisplaySurfaceListener* listener)
{
    std::lock_guard<std::mutex> lock(fLock);
    int32 id = fNextId++;
    Surface& surface = fSurfaces[id];
    surface.listener = listener;
    surface.info.exists = true;
    surface.info.kind = params.kind;
    surface.info.title = params.title;
    surface.info.x = params.x;
    surface.info.y = params.y;
    surface.info.width = params.width;
    surface.info.height = params.height;
    surface.info.resizable = params.resizable;
    surface.info.owner = params.owner;
    return id;
}

void HeadlessDisplay::DestroySurface(int32 surface)
{
    std::lock_guard<std::mutex> delivery(fDeliveryLock);
    std::lock_guard<std::mutex> lock(fLock);
    fSurfaces.erase(surface);
    fFrameChanged.notify_all();
}

void HeadlessDisplay::SetTitle(int32 surface, const char* title)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Surface* found = _Find(surface))
        found->info.title = title != nullptr ? title : "";
}

void HeadlessDisplay::SetVisible(int32 surface, bool visible)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Surface* found = _Find(surface))
        found->info.visible = visible;
}

void HeadlessDisplay::MoveSurface(int32 surface, int32 x, int32 y)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Surface* found = _Find(surface)) {
        found->info.x = x;
        found->info.y = y;
    }
}

void HeadlessDisplay::ResizeSurface(int32 surface, int32 width, int32 height)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Surface* found = _Find(surface)) {
        found->info.width = width;
        found->info.height = height;
    }
}

void HeadlessDisplay::Present(int32 surface, const uint32* pixels, int32 width, int32 height,
                              int32 bytesPerRow)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    std::lock_guard<std::mutex> lock(fLock);
    Surface* found = _Find(surface);
    if (found == nullptr)
        return;
    found->pixels.resize(size_t(width) * height);
    found->frameWidth = width;
    found->frameHeight = height;
    _CopyArea(found, pixels, bytesPerRow, DisplayArea{0, 0, width, height});
    found->info.frames++;
    fFrameChanged.notify_all();
}

void HeadlessDisplay::PresentAreas(int32 surface, const uint32* pixels, int32 width, int32 height,
                                   int32 bytesPerRow, const std::vector<DisplayArea>& changed)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(fLock);
        Surface* found = _Find(surface);
        if (found == nullptr)
            return;
        if (found->frameWidth == width && found->frameHeight == height) {
            for (const DisplayArea& area : changed)
                _CopyArea(found, pixels, bytesPerRow, area);
            found->info.frames++;
            fFrameChanged.notify_all();
            return;
        }
    }
    Present(surface, pixels, width, height, bytesPerRow);
}

void HeadlessDisplay::_CopyArea(Surface* surface, const uint32* pixels, int32 bytesPerRow,
                                DisplayArea area)
{
    CopyArea(surface->pixels.data(), surface->frameWidth, surface->frameHeight, pixels, bytesPerRow,
             area);
}

void HeadlessDisplay::SetIcon(int32 surface, const uint32* pixels, int32 width, int32 height,
                              int32 bytesPerRow)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Surface* found = _Find(surface))
        found->info.iconWidth = pixels != nullptr ? width : 0;
}

HeadlessDisplay::SurfaceInfo HeadlessDisplay::Info(int32 surface) const
{
    std::lock_guard<std::mutex> lock(fLock);
    const Surface* found = _Find(surface);
    return found != nullptr ? found->info : SurfaceInfo();
}

std::vector<int32> HeadlessDisplay::Surfaces(surface_kind kind) const
{
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<int32> ids;
    for (const auto& [id, surface] : fSurfaces) {
        if (surface.info.kind == kind)
            ids.push_back(id);
    }
    return ids;
}

std::vector<uint32> HeadlessDisplay::Pixels(int32 surface, int32* width, int32* height) const
{
    std::lock_guard<std::mutex> lock(fLock);
    const Surface* found = _Find(surface);
    *width = found != nullptr ? found->frameWidth : 0;
    *height = found != nullptr ? found->frameHeight : 0;
    return found != nullptr ? found->pixels : std::vector<uint32>();
}

uint32 HeadlessDisplay::PixelAt(int32 surface, int32 x, int32 y) const
{
    std::lock_guard<std::mutex> lock(fLock);
    const Surface* found = _Find(surface);
    if (found == nullptr || x < 0 || y < 0 || x >= found->frameWidth || y >= found->frameHeight)
        return 0;
    return found->pixels[size_t(y) * found->frameWidth + x];
}

bool HeadlessDisplay::WaitForFrames(int32 surface, int64 frames, bigtime_t timeout) const
{
    std::unique_lock<std::mutex> lock(fLock);
    return fFrameChanged.wait_for(lock, std::chrono::microseconds(timeout), [&] {
        const Surface* found = _Find(surface);
        return found == nullptr || found->info.frames > frames;
    }) && _Find(surface) != nullptr;
}

status_t HeadlessDisplay::SavePNG(int32 surface, const char* path) const
{
    int32 width = 0;
    int32 height = 0;
    std::vector<uint32> pixels = Pixels(surface, &width, &height);
    if (pixels.empty())
        return B_NO_INIT;
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_BGRA32);
    if (image == nullptr)
        return B_NO_MEMORY;
    int result = IMG_SavePNG(image, path);
    SDL_FreeSurface(image);
    return result == 0 ? B_OK : B_IO_ERROR;
}

// Moves the focus as a window manager would: the previous holder hears kDeactivated, the
// surface kActivated.
void HeadlessDisplay::ActivateSurface(int32 surface)
{
    int32 previous = -1;
    {
        std::lock_guard<std::mutex> lock(fLock);
        Surface* found = _Find(surface);
        if (found == nullptr || !found->info.visible)
            return;
        found->info.activations++;
        if (found->info.focused)
            return;
        for (auto& [id, other] : fSurfaces) {
            if (other.info.focused)
                previous = id;
            other.info.focused = false;
        }
        found->info.focused = true;
    }
    DisplayEvent event;
    if (previous >= 0) {
        event.type = DisplayEvent::kDeactivated;
        Inject(previous, event);
    }
    event.type = DisplayEvent::kActivated;
    Inject(surface, event);
}

bool HeadlessDisplay::Inject(int32 surface, DisplayEvent event)
{
    std::lock_guard<std::mutex> delivery(fDeliveryLock);
    DisplaySurfaceListener* listener = nullptr;
    {
        std::lock_guard<std::mutex> lock(fLock);
        Surface* found = _Find(surface);
        if (found == nullptr)
            return false;
        listener = found->listener;
    }
    event.surface = surface;
    if (event.type == DisplayEvent::kKeyDown || event.type == DisplayEvent::kKeyUp ||
        event.type == DisplayEvent::kModifiersChanged || event.type == DisplayEvent::kMouseDown)
        SetModifiers(event.modifiers);
    if (listener != nullptr)
        listener->SurfaceEvent(event);
    return true;
}

} // namespace BPrivate

// #pragma mark - by window

namespace BPrivate {

int32 HeadlessDisplay::SurfaceOf(const BWindow* window)
{
    return window != nullptr ? window->fSurface : -1;
}

namespace {

// `where` in the window's coordinates; the event in the surface's pixels, the middle of the
// Scale() x Scale() block that shows that point.
DisplayEvent MouseEvent(DisplayEvent::type_t type, BPoint where, uint32 buttons, uint32 mods)
{
    DisplayEvent event;
    int32 scale = Display::Default()->Scale();
    event.type = type;
    event.x = where.x * scale + (scale - 1) / 2;
    event.y = where.y * scale + (scale - 1) / 2;
    event.buttons = buttons;
    event.modifiers = mods;
    return event;
}

} // namespace

bool HeadlessDisplay::InjectMouseDown(BWindow* window, BPoint where, uint32 buttons,
                                      uint32 modifiers, int32 clicks)
{
    DisplayEvent event = MouseEvent(DisplayEvent::kMouseDown, where, buttons, modifiers);
    event.clicks = clicks;
    return Inject(SurfaceOf(window), event);
}

bool HeadlessDisplay::InjectMouseUp(BWindow* window, BPoint where, uint32 buttons, uint32 modifiers)
{
    return Inject(SurfaceOf(window), MouseEvent(DisplayEvent::kMouseUp, where, buttons, modifiers));
}

bool HeadlessDisplay::InjectMouseMoved(BWindow* window, BPoint where, uint32 buttons,
                                       uint32 modifiers)
{
    return Inject(SurfaceOf(window),
                  MouseEvent(DisplayEvent::kMouseMoved, where, buttons, modifiers));
}

bool HeadlessDisplay::InjectWheel(BWindow* window, BPoint where, float deltaY)
{
    DisplayEvent event = MouseEvent(DisplayEvent::kMouseWheel, where, 0, Modifiers());
    event.deltaY = deltaY;
    return Inject(SurfaceOf(window), event);
}

bool HeadlessDisplay::InjectKey(BWindow* window, int32 key, uint32 modifiers)
{
    DisplayEvent event;
    event.type = DisplayEvent::kKeyDown;
    event.key = key;
    event.rawKey = key;
    event.bytes = std::string(1, char(key));
    event.modifiers = modifiers;
    // The press may close the window, which then deletes itself on its own thread: the
    // release goes to the surface, which says when it is gone, not to the window.
    int32 surface = SurfaceOf(window);
    if (!Inject(surface, event))
        return false;
    event.type = DisplayEvent::kKeyUp;
    return Inject(surface, event);
}

bool HeadlessDisplay::InjectFileDrop(BWindow* window, BPoint where, const char* path)
{
    DisplayEvent event = MouseEvent(DisplayEvent::kFileDropped, where, 0, Modifiers());
    event.path = path != nullptr ? path : "";
    return Inject(SurfaceOf(window), event);
}

bool HeadlessDisplay::InjectClose(BWindow* window)
{
    DisplayEvent event;
    event.type = DisplayEvent::kCloseRequested;
    return Inject(SurfaceOf(window), event);
}

bool HeadlessDisplay::Flush(BWindow* window)
{
    sem_id done = create_sem(0, "flush");
    BMessage sync('_SYN');
    sync.AddInt32("sem", done);
    sync.AddInt32("rounds", 0);
    bool ok = window->PostMessage(&sync) == B_OK &&
              acquire_sem_etc(done, 1, B_RELATIVE_TIMEOUT, 10000000) == B_OK;
    delete_sem(done);
    return ok;
}

bool HeadlessDisplay::WaitForFrame(BWindow* window, bigtime_t timeout)
{
    return WaitForFrames(SurfaceOf(window), 0, timeout);
}

BBitmap* HeadlessDisplay::CopyWindowPixels(BWindow* window) const
{
    int32 width = 0;
    int32 height = 0;
    std::vector<uint32> pixels = Pixels(SurfaceOf(window), &width, &height);
    if (pixels.empty())
        return nullptr;
    BBitmap* copy = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
    copy->ImportBits(pixels.data(), int32(pixels.size() * 4), width * 4, 0, B_RGB32);
    return copy;
}

status_t HeadlessDisplay::SavePNG(BWindow* window, const char* path) const
{
    return SavePNG(SurfaceOf(window), path);
}

std::vector<int32> HeadlessDisplay::Popups(BWindow* window) const
{
    int32 owner = SurfaceOf(window);
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<int32> ids;
    for (const auto& [id, surface] : fSurfaces) {
        if (surface.info.kind == kPopupSurface && surface.info.owner == owner)
            ids.push_back(id);
    }
    return ids;
}

} // namespace BPrivate
