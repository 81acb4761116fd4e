#include "TarvoBinding.h"

std::string TarvoBinding::Describe() const
{
    std::string text;
    if (kind == kNote)
        text = "Note " + std::to_string(number);
    else if (kind == kController14)
        text = "CC " + std::to_string(number) + "/" + std::to_string(number + 32);
    else
        text = "CC " + std::to_string(number);
    return text + ", channel " + std::to_string(channel + 1) + " \u2192 " + TargetName();
}

std::string TarvoBinding::TargetName() const
{
    if (target == kMaster)
        return "master";
    return (target == kFader ? "fader " : "mute ") + std::to_string(strip + 1);
}
