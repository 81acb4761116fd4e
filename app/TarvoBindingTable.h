#pragma once

#include <map>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "TarvoBinding.h"

// Window number (1, 2, ...) -> its bindings, in the order they were made.
typedef std::map<int32, std::vector<TarvoBinding>> TarvoBindingTable;

// The small text file that keeps the bindings of every window, one a line under a first line
// that names the format; channels, faders and boxes are counted from 1 as the window shows
// them:
//
//     velvane-bindings 1
//     1 cc 1 7 fader 3         window, control (cc, cc14 or note, channel, number), target
//     1 cc14 1 0 master
//     1 note 10 36 mute 3
//
// Lines that begin with '#' and empty lines are ignored.
class TarvoBindingFile
{
public:
    // Replaces a binding of the same control in the list, or adds it.
    static void Bind(std::vector<TarvoBinding>* bindings, const TarvoBinding& binding);

    // A damaged line is left out: `damaged` counts them and `reason` names the first. When
    // the text is not a file of bindings at all nothing is taken and the result is
    // B_BAD_DATA.
    static status_t Parse(const std::string& text, TarvoBindingTable* table, int32* damaged,
                          std::string* reason);
    static std::string Format(const TarvoBindingTable& table);

    // "bindings" in the settings folder, read (bounded) and written whole or not at all. A
    // file that is not there is an empty table.
    static status_t Load(TarvoBindingTable* table, int32* damaged, std::string* reason);
    static status_t Save(const TarvoBindingTable& table);
};
