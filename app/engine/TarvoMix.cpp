#include "TarvoMix.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "TarvoMixerState.h"

namespace {

const char* const kHeader = "velvane-mix 1";

// A decimal number within limits, and nothing else.
bool ParseNumber(const std::string& word, int32 low, int32 high, int32* value)
{
    if (word.empty() || word.size() > 3 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = atoi(word.c_str());
    return *value >= low && *value <= high;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

} // namespace

bool TarvoMix::IsSent(uint8 controller)
{
    switch (controller) {
    case 0:
    case 32:
    case 6:
    case 38:
    case 96:
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
        return false;
    default:
        return controller < 120;
    }
}

TarvoMix TarvoMix::Capture(const TarvoMixerState& state)
{
    TarvoMix mix;
    mix.fController = state.ShownController() & 0x7F;
    mix.fMaster = state.Master();
    for (int32 channel = 0; channel < 16; channel++)
        mix.fMuted[channel] = state.IsMuted(uint8(channel));
    for (int32 controller = 0; controller < 128; controller++) {
        mix.fHeld[controller] = state.Held(uint8(controller));
        for (int32 channel = 0; channel < 16; channel++)
            mix.fValues[controller][channel] =
                state.Value(uint8(controller), uint8(channel)) & 0x7F;
    }
    return mix;
}

void TarvoMix::Apply(TarvoMixerState& state) const
{
    for (int32 controller = 0; controller < 128; controller++) {
        for (int32 channel = 0; channel < 16; channel++) {
            if (Holds(controller, channel))
                state.SetValue(uint8(controller), uint8(channel), fValues[controller][channel]);
        }
        state.AddHeld(uint8(controller), fHeld[controller]);
    }
    for (int32 channel = 0; channel < 16; channel++)
        state.SetMuted(uint8(channel), fMuted[channel]);
    state.SetShownController(fController);
    state.SetMaster(fMaster);
}

bool TarvoMix::Holds(uint8 controller, uint8 channel) const
{
    return (fHeld[controller & 0x7F] & (1u << (channel & 0x0F))) != 0;
}

void TarvoMix::Set(uint8 controller, uint8 channel, uint8 value)
{
    fValues[controller & 0x7F][channel & 0x0F] = value & 0x7F;
    fHeld[controller & 0x7F] |= uint16(1u << (channel & 0x0F));
}

BString TarvoMix::Flatten() const
{
    std::ostringstream text;
    text << "# Velvane mix: controller values per channel 1..16 (- for none)\n";
    text << kHeader << "\n";
    text << "shown " << int(fController) << "\n";
    if (fMaster >= 0)
        text << "master " << fMaster << "\n";
    text << "muted";
    for (int32 channel = 0; channel < 16; channel++) {
        if (fMuted[channel])
            text << " " << channel + 1;
    }
    text << "\n";
    for (int32 controller = 0; controller < 128; controller++) {
        if (fHeld[controller] == 0)
            continue;
        text << "cc " << controller;
        for (int32 channel = 0; channel < 16; channel++) {
            if (Holds(controller, channel))
                text << " " << int(fValues[controller][channel]);
            else
                text << " -";
        }
        text << "\n";
    }
    return BString(text.str().c_str());
}

status_t TarvoMix::Unflatten(const char* text, BString* error)
{
    TarvoMix mix;
    std::istringstream lines(text != nullptr ? text : "");
    bool headerSeen = false;
    int32 number = 0;
    auto fail = [&](const std::string& what) {
        error->SetTo("line ");
        *error << number << ": " << what.c_str();
        return B_BAD_DATA;
    };
    for (std::string line; std::getline(lines, line);) {
        number++;
        std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        if (!headerSeen) {
            if (line.substr(0, strlen(kHeader)) != kHeader || words.size() != 2)
                return fail("not a Velvane mix (it must begin with \"velvane-mix 1\")");
            headerSeen = true;
            continue;
        }
        int32 value = 0;
        if (words[0] == "shown") {
            if (words.size() != 2 || !ParseNumber(words[1], 0, 127, &value))
                return fail("\"shown\" takes one controller number 0..127");
            mix.fController = uint8(value);
        } else if (words[0] == "master") {
            if (words.size() != 2 || !ParseNumber(words[1], 0, 127, &value))
                return fail("\"master\" takes one value 0..127");
            mix.fMaster = value;
        } else if (words[0] == "muted") {
            for (size_t i = 1; i < words.size(); i++) {
                if (!ParseNumber(words[i], 1, 16, &value))
                    return fail("\"muted\" takes channel numbers 1..16");
                mix.fMuted[value - 1] = true;
            }
        } else if (words[0] == "cc") {
            int32 controller = 0;
            if (words.size() != 18 || !ParseNumber(words[1], 0, 127, &controller))
                return fail("\"cc\" takes a controller 0..127 and sixteen values");
            if (mix.fHeld[controller] != 0)
                return fail("controller " + words[1] + " is given twice");
            for (int32 channel = 0; channel < 16; channel++) {
                const std::string& word = words[2 + channel];
                if (word == "-")
                    continue;
                if (!ParseNumber(word, 0, 127, &value))
                    return fail("values are 0..127 or -, not \"" + word + "\"");
                mix.Set(uint8(controller), uint8(channel), uint8(value));
            }
        } else {
            return fail("unknown line \"" + words[0] + "\"");
        }
    }
    if (!headerSeen)
        return fail("not a Velvane mix (it is empty)");
    *this = mix;
    return B_OK;
}
