#pragma once

#include <vector>

#include <String.h>
#include <SupportDefs.h>

class TarvoMix;

// The saved mixes: one text file per mix, "<name>.mix", in the settings folder's "mixes"
// (BPrivate::SettingsFolder), each replaced whole or not at all (BPrivate::AtomicFileWriter).
class TarvoMixStore
{
public:
    // "" when there is no settings folder: nothing is saved then.
    static BString Directory();
    // A name is 1..64 letters, digits, spaces, '-', '_' or '.', not starting with '.'.
    static bool IsValidName(const char* name);
    static bool IsMixFile(const char* path);

    // The names of the saved mixes, sorted.
    static std::vector<BString> Names();
    // The first free name "Mix 1", "Mix 2", ...
    static BString NextName();

    // Whether a saved mix of that name is there.
    static bool Exists(const char* name);
    // Writes the mix under the name, replacing one that is there. On failure `error` says
    // what went wrong, for the user to read.
    static status_t Save(const char* name, const TarvoMix& mix, BString* error);
    // A saved mix by name, or any mix file by path.
    static status_t Load(const char* name, TarvoMix* mix, BString* error);
    static status_t LoadFile(const char* path, TarvoMix* mix, BString* error);
};
