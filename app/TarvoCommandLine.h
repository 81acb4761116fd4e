#pragma once

#include <cstdio>

#include <String.h>

// What the mixer was asked for on its command line. Nothing here opens a window or reaches a
// MIDI service: asking for help or the version, or a mistake, ends the program before either.
class TarvoCommandLine
{
public:
    enum Outcome
    {
        kRun,   // start the mixer
        kDone,  // answered (help, version): exit 0
        kMisuse // one line said what is wrong: exit 2
    };

    // `out` takes help and version, `err` the one line of a mistake.
    Outcome Parse(int argc, char** argv, FILE* out = stdout, FILE* err = stderr);

    // Empty unless given: the MIDI client's name, and a mix file to recall at start.
    const BString& ClientName() const { return fClientName; }
    const BString& MixPath() const { return fMixPath; }

    static void PrintUsage(FILE* out, const char* program);

private:
    BString fClientName;
    BString fMixPath;
};
