#include "MixerWindow.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "Waiting.h"

namespace {

constexpr int kThumbWidth = 18;
constexpr int kThumbHeight = 24;

} // namespace

MixerWindow::MixerWindow(XServer& server, const std::string& id, const std::string& shotFile)
    : fServer(server), fId(id), fShotFile(shotFile)
{
}

bool MixerWindow::Measure(int patienceMs)
{
    // A window is mapped before its first frame is drawn: until the boxes show.
    return Eventually([this] { return _Measure(); }, patienceMs);
}

bool MixerWindow::_Measure()
{
    fGeometry = fServer.GeometryOf(fId);
    Screenshot shot;
    if (!Shoot(&shot))
        return false;
    // The first box: a dark 13 pixel line at its top and at its bottom, light inside.
    int left = FaderLeft(0) + 7;
    for (int y = 0; y + 12 < shot.Height() && y < 80; y++) {
        bool edges = true;
        for (int x = left; x < left + 13; x++)
            edges = edges && shot.Dark(x, y) && shot.Dark(x, y + 12);
        if (edges && !shot.Dark(left + 3, y + 1) && shot.Dark(left, y + 6)) {
            fViewTop = y - 9;
            return true;
        }
    }
    return false;
}

double MixerWindow::ThumbTop(int value) const
{
    double height = BarBottom() - BarTop();
    double low = height - 3 - (kThumbHeight - 1);
    return BarTop() + low - value / 127.0 * (low - 1);
}

bool MixerWindow::Shoot(Screenshot* shot) const
{
    return shot->Take(fServer.Display(), fId, fShotFile);
}

int MixerWindow::FindThumb(const Screenshot& shot, const Screenshot& reference, int referenceValue,
                           int fader) const
{
    int left = FaderLeft(fader) + 5;
    int from = int(std::lround(ThumbTop(referenceValue)));
    int best = -1;
    long bestDifference = LONG_MAX;
    for (int top = BarTop(); top + kThumbHeight <= BarBottom(); top++) {
        long difference = 0;
        for (int y = 0; y < kThumbHeight; y++) {
            for (int x = left; x < left + kThumbWidth; x++)
                difference += std::abs(shot.Grey(x, top + y) - reference.Grey(x, from + y));
        }
        if (difference < bestDifference) {
            bestDifference = difference;
            best = top;
        }
    }
    return best;
}

bool MixerWindow::BoxTicked(const Screenshot& shot, int channel) const
{
    // The tick is black inside the box's light face.
    int left = FaderLeft(channel) + 7;
    for (int y = fViewTop + 11; y <= fViewTop + 19; y++) {
        for (int x = left + 2; x <= left + 10; x++) {
            if (shot.Grey(x, y) < 60)
                return true;
        }
    }
    return false;
}

void MixerWindow::Click(int x, int y) const
{
    fServer.XDoTool("mousemove --window " + fId + " " + std::to_string(x) + " " +
                    std::to_string(y) + " click 1");
}

void MixerWindow::Drag(int x, int fromY, int toY) const
{
    std::string command = "mousemove --window " + fId + " " + std::to_string(x) + " " +
                          std::to_string(fromY) + " mousedown 1";
    int steps = 8;
    for (int i = 1; i <= steps; i++) {
        int y = fromY + (toY - fromY) * i / steps;
        command += " sleep 0.02 mousemove --window " + fId + " " + std::to_string(x) + " " +
                   std::to_string(y);
    }
    command += " sleep 0.05 mouseup 1";
    fServer.XDoTool(command);
}

int MixerWindow::BarItemX(int index) const
{
    Screenshot shot;
    if (!Shoot(&shot))
        return -1;
    // Letters of one label lie a pixel or two apart, labels some fifteen.
    int found = -1;
    int lastDark = -100;
    for (int x = 1; x < shot.Width(); x++) {
        bool dark = false;
        for (int y = 2; y < fViewTop - 3 && !dark; y++)
            dark = shot.Grey(x, y) < 100;
        if (!dark)
            continue;
        if (x - lastDark > 6 && ++found == index)
            return x + 3;
        lastDark = x;
    }
    return -1;
}

bool MixerWindow::OpenMenu(int index, PopupMenu* menu) const
{
    int x = BarItemX(index);
    if (x < 0)
        return false;
    Click(x, fViewTop / 2);
    return menu->WaitForNew(fServer, {}, fShotFile + ".menu.png");
}

void MixerWindow::CloseMenus() const
{
    if (PopupMenu::Popups(fServer).empty())
        return;
    Click(4, fGeometry.height - 4);
    for (int i = 0; i < 400 && !PopupMenu::Popups(fServer).empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool MixerWindow::ChooseLastItem(int index) const
{
    PopupMenu menu;
    if (!OpenMenu(index, &menu))
        return false;
    const XServer::Geometry& popup = menu.Geometry();
    fServer.XDoTool("mousemove " + std::to_string(popup.x + 24) + " " +
                    std::to_string(popup.y + popup.height - 8) + " click 1");
    CloseMenus();
    return true;
}

bool MixerWindow::LastItemTicked(int index) const
{
    PopupMenu menu;
    bool ticked = false;
    std::vector<std::string> popups;
    Screenshot shot;
    if (OpenMenu(index, &menu) && (popups = PopupMenu::Popups(fServer)).size() == 1 &&
        shot.Take(fServer.Display(), popups[0], fShotFile + ".last.png")) {
        // The tick is drawn in the text colour over columns 4..10 of the item.
        int bottom = menu.Geometry().height;
        for (int y = bottom - 14; y < bottom - 3 && !ticked; y++) {
            for (int x = 4; x <= 11 && !ticked; x++)
                ticked = shot.Grey(x, y) < 80;
        }
    }
    CloseMenus();
    return ticked;
}
