#pragma once

#include <map>
#include <vector>

#include <SupportDefs.h>

#include "ZMidiConnectionFile.h"

class BMessage;

// What one window's endpoints are connected to among other programs' ports, remembered by
// the names a user knows those ports by, whoever made the connection (the window's menus, a
// patchbay, aconnect, jack_connect). When such a port appears again (its program or the MIDI
// server restarted, a device plugged back) the connection is made again; one that the user
// breaks is forgotten. The remembered connections of every window are kept in one small file
// (ZMidiConnectionFile), written whenever they change and read when the first window comes.
//
// Roster notifications reach it from the roster agent's thread; a thread of its own makes
// the connections again, so that a port whose program is not ready yet is tried again.
class ZMidiConnectionMemory
{
public:
    // The window's own consumer and producer (-1 when it has none).
    ZMidiConnectionMemory(int32 consumer, int32 producer);
    ~ZMidiConnectionMemory();

    // 1 for the first window, 2 for the second...: the number under which the file keeps
    // this window's connections.
    int32 Index() const { return fIndex; }

    // One roster notification (B_MIDI_EVENT), in the order the roster sent them.
    static void HandleMidiEvent(const BMessage& event);

    // How long a broken connection waits for its port to go before it counts as broken by
    // the user: a program that quits breaks its connections a moment before its ports go.
    static constexpr bigtime_t kGrace = 2000000;

private:
    struct Broken
    {
        ZRememberedConnection connection;
        int32 peer;
        bigtime_t since;
    };

    void _Disconnected(int32 peer);
    void _PeerGone(int32 peer);
    bool _Remember(const ZRememberedConnection& connection);
    bool _Forget(const ZRememberedConnection& connection);
    bool _IsBroken(const ZRememberedConnection& connection) const;
    bool _IsConnected(const ZRememberedConnection& connection) const;
    bool _ForgetOldBreaks(bigtime_t now);

    static void _Load();
    static void _Save();
    static void _RestoreLoop();
    static bigtime_t _RestoreOnce();

    int32 fIndex;
    int32 fConsumer;
    int32 fProducer;
    std::map<int32, ZRememberedConnection> fConnected; // by the peer's endpoint id
    std::vector<Broken> fBroken;
};
