/*
 * Turns input on a popup's surface into events for its opener: each one is scaled down, shifted
 * and posted.
 */
#pragma once

#include <Display.h>
#include <DisplayScale.h>
#include <Point.h>
#include <WindowCore.h>

namespace BPrivate {

// A popup's events, posted to the window that opened it in the window's coordinates.
class PopupListener : public DisplaySurfaceListener
{
public:
    PopupListener(WindowCore* core, BPoint screenOrigin) : fCore(core), fOrigin(screenOrigin) {}

    void SurfaceEvent(const DisplayEvent& event) override
    {
        // These concern the popup's own surface; forwarded, a close request would reach the opener
        // as its own.
        if (event.type == DisplayEvent::kCloseRequested || event.type == DisplayEvent::kMoved ||
            event.type == DisplayEvent::kResized || event.type == DisplayEvent::kPointerLeft ||
            event.type == DisplayEvent::kActivated || event.type == DisplayEvent::kDeactivated)
            return;
        DisplayEvent reduced = DisplayScale::Reduce(event, Display::Default()->Scale());
        // Popup origin 100, event x 5 and window origin 80 give 25.
        fCore->Post(reduced, fOrigin + BPoint(reduced.x, reduced.y) - fCore->Origin());
    }

private:
    WindowCore* fCore;
    BPoint fOrigin;
};

} // namespace BPrivate
