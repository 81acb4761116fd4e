#pragma once

#include <vector>

#include <String.h>
#include <SupportDefs.h>

class TarvoMix;

// The saved mixes: one text file per mix, "<name>.mix", in $XDG_CONFIG_HOME/velvane/mixes
// (~/.config when the variable is unset or not absolute). Files are written whole to a
// temporary file beside the target and renamed over it, so a mix is never half written.
class TarvoMixStore
{
public:
    static BString Directory();
    // A name is 1..64 letters, digits, spaces, '-', '_' or '.', not starting with '.'.
    static bool IsValidName(const char* name);
    static bool IsMixFile(const char* path);

    // The names of the saved mixes, sorted.
    static std::vector<BString> Names();
    // The first free name "Mix 1", "Mix 2", ...
    static BString NextName();

    static status_t Save(const char* name, const TarvoMix& mix, BString* error);
    // A saved mix by name, or any mix file by path.
    static status_t Load(const char* name, TarvoMix* mix, BString* error);
    static status_t LoadFile(const char* path, TarvoMix* mix, BString* error);
};
