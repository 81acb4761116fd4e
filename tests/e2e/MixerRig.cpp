#include "MixerRig.h"

#include <algorithm>
#include <cmath>

bool MixerRig::ThumbsAt(const Screenshot& shot, const Screenshot& reference, int channels,
                        int master)
{
    for (int fader = 0; fader < 16; fader++) {
        if (std::abs(Window().FindThumb(shot, reference, 0, fader) - Window().ThumbTop(channels)) >
            1.0)
            return false;
    }
    return std::abs(Window().FindThumb(shot, reference, 0, 16) - Window().ThumbTop(master)) <= 1.0;
}

bool MixerRig::BoxesTicked(const std::vector<int>& channels)
{
    Screenshot shot;
    return ShotUntil(&shot, [&](const Screenshot& s) {
        for (int channel = 0; channel < 16; channel++) {
            bool on = std::find(channels.begin(), channels.end(), channel) != channels.end();
            if (Window().BoxTicked(s, channel) != on)
                return false;
        }
        return true;
    });
}

void MixerRig::ClickBox(int channel, const std::string& key)
{
    std::string x = std::to_string(Window().BoxCentreX(channel));
    std::string y = std::to_string(Window().BoxCentreY());
    std::string move = "mousemove --window " + Window().Id() + " " + x + " " + y;
    if (key.empty())
        X().XDoTool(move + " click 1");
    else
        X().XDoTool(move + " keydown " + key + " click 1 keyup " + key);
}
