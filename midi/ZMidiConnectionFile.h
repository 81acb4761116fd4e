#pragma once

#include <map>
#include <string>
#include <vector>

#include <SupportDefs.h>

// One connection of a window's endpoint to a port of another program, by the names a user
// knows that port by: its address in the MIDI service (JACK's full port name, the ALSA
// client and port names) and the name the menus show.
struct ZRememberedConnection
{
    bool input = true; // the port feeds the window's input (else the window's output feeds it)
    std::string address;
    std::string name;

    bool operator==(const ZRememberedConnection& other) const
    {
        return input == other.input && address == other.address && name == other.name;
    }
};

// Window number (1, 2, ...) -> its remembered connections.
typedef std::map<int32, std::vector<ZRememberedConnection>> ZRememberedConnections;

// The small text file in which the remembered connections outlive the program, one per line
// with tab-separated fields, under a first line that names the format:
//
//     velvane-connections 1
//     1	in	keyboard:midi_out	Keyboard
//
// Lines that begin with '#' are comments.
class ZMidiConnectionFile
{
public:
    // "connections" in the settings folder (BPrivate::SettingsFolder); "" when there is none.
    static std::string DefaultPath();

    // DefaultPath() replaced whole or not at all; the folder is made when it is missing, and a
    // link in the file's place is followed (see BPrivate::SettingsFolder::WriteFile).
    static status_t Save(const ZRememberedConnections& connections);

    // B_ENTRY_NOT_FOUND when there is no file; B_BAD_DATA, with the reason, when it is not
    // one of ours, is damaged, or is no regular file (never waited on: a named pipe in its
    // place does not block); `connections` is filled only on B_OK.
    static status_t Read(const std::string& path, ZRememberedConnections* connections,
                         std::string* reason);
    static status_t Parse(const std::string& text, ZRememberedConnections* connections,
                          std::string* reason);
    static std::string Format(const ZRememberedConnections& connections);
};
