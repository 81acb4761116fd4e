#pragma once

#include <string>

#include "PopupMenu.h"
#include "Screenshot.h"
#include "XServer.h"

// One mixer window on the X server, seen from outside: where its mute boxes, faders and
// menus are, clicks and drags with the real pointer, and screenshots.
//
// The layout is the window's own: the view below the menu bar holds sixteen faders, the
// first with its left edge at x = 10, each 28 wide with 10 between them, then the master;
// each fader's frame starts at y = 30 of that view and a 13 x 13 mute box spans y = 9..21,
// its left edge 7 right of the fader's. The thumb image is 24 pixels high and travels from
// bar bottom - 3 - 23 (value 0) to bar top + 1 (value 127).
class MixerWindow
{
public:
    MixerWindow(XServer& server, const std::string& id, const std::string& shotFile);

    // Finds the menu bar's height from a screenshot (where the first box's border is),
    // waiting up to `patienceMs` for the window to show the mixer's strips; false when it
    // never does.
    bool Measure(int patienceMs = 15000);
    const std::string& Id() const { return fId; }
    XServer::Geometry Geometry() const { return fGeometry; }
    int ViewTop() const { return fViewTop; }

    static int FaderLeft(int fader) { return 10 + 38 * fader; } // 16 is the master
    int BoxCentreX(int channel) const { return FaderLeft(channel) + 7 + 6; }
    int BoxCentreY() const { return fViewTop + 9 + 6; }
    int BarTop() const { return fViewTop + 30; }
    int BarBottom() const { return fGeometry.height - 11; }
    // The top row of the thumb showing `value`, in window coordinates.
    double ThumbTop(int value) const;

    bool Shoot(Screenshot* shot) const;
    // Where, in `shot`, fader `fader`'s thumb is: the row whose 18 x 24 block matches the
    // same fader's thumb in `reference` (taken at `referenceValue`) best.
    int FindThumb(const Screenshot& shot, const Screenshot& reference, int referenceValue,
                  int fader) const;
    bool BoxTicked(const Screenshot& shot, int channel) const;
    // Window coordinates of the label of the menu bar's item `index` ("Input" is 0), found
    // in a screenshot; -1 when there is no such item.
    int BarItemX(int index) const;

    // Opens the menu of the bar's item `index` with a click and measures it.
    bool OpenMenu(int index, PopupMenu* menu) const;
    // Closes the open menus with a click on the panel, and waits until they are gone.
    void CloseMenus() const;
    // The last item of the bar's menu `index` (whose separators the popup's rows do not
    // show): chooses it, or tells whether it shows the tick.
    bool ChooseLastItem(int index) const;
    bool LastItemTicked(int index) const;

    // Window coordinates; each is one xdotool command with the real pointer.
    void Click(int x, int y) const;
    void Drag(int x, int fromY, int toY) const;

private:
    bool _Measure();

    XServer& fServer;
    std::string fId;
    std::string fShotFile;
    XServer::Geometry fGeometry;
    int fViewTop = -1;
};
