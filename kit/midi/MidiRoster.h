#pragma once

#include <String.h>
#include <SupportDefs.h>

class BMessenger;
class BMidiEndpoint;
class BMidiProducer;
class BMidiConsumer;

namespace BPrivate {
class MidiRosterState;
}

// What a roster watcher receives: a message B_MIDI_EVENT with the int32 "be:op" below.
//   B_MIDI_REGISTERED, B_MIDI_UNREGISTERED: "be:id" (int32), "be:type" ("producer"/"consumer")
//   B_MIDI_CONNECTED, B_MIDI_DISCONNECTED: "be:producer", "be:consumer" (int32 ids)
//   B_MIDI_CHANGED_NAME: "be:id", "be:type", "be:name" (string)
//   B_MIDI_CHANGED_LATENCY: "be:id", "be:type", "be:latency" (int64, microseconds)
//   B_MIDI_CHANGED_PROPERTIES: "be:id", "be:type", "be:properties" (message)
constexpr uint32 B_MIDI_EVENT = 'MIDI';

enum
{
    B_MIDI_REGISTERED = 1,
    B_MIDI_UNREGISTERED = 2,
    B_MIDI_CONNECTED = 3,
    B_MIDI_DISCONNECTED = 4,
    B_MIDI_CHANGED_NAME = 5,
    B_MIDI_CHANGED_LATENCY = 6,
    B_MIDI_CHANGED_PROPERTIES = 7,
};

// The process' view of the MIDI endpoints of every application: its own (local) endpoints and
// those that the MIDI service reports for other programs (remote). The service is chosen at
// the first use: the environment variable VELVANE_MIDI may name one ("local", "jack", "alsa",
// or "none" for no MIDI at all); otherwise the ALSA sequencer where it opens, else the JACK
// service when a JACK server runs, else the roster waits for either. The in-process service
// ("local") reaches no other program and is had only by name.
//
// The service may come and go (a server stopped and started again, one started after the
// program): meanwhile local endpoints stay registered, the roster reports the remote ones
// unregistered and their connections gone, and when the service is back every registered
// local endpoint is published again as it was.
class BMidiRoster
{
public:
    // The roster, or NULL when the process has no MIDI (VELVANE_MIDI=none or unknown).
    static BMidiRoster* MidiRoster();
    // Whether the roster has its service now. While it has not, `awaited` (when given) names
    // what it waits for as a user would: "JACK", "ALSA or JACK".
    static bool ServiceReachable(BString* awaited = NULL);
    // The name of this process' client on the MIDI service (a JACK client, an ALSA sequencer
    // client), so that several instances of one program tell apart in a patchbay. Only
    // before the roster's first use; false after it, or for an empty name. Default: the
    // program's name.
    static bool SetClientName(const char* name);

    // Registered endpoints (and, with localOnly, only this process' ones). Each call walks
    // ids upwards from *id + 1; start with *id = 0. The endpoint returned carries a reference
    // for the caller, who gives it back with Release(). NULL when there are no more.
    static BMidiEndpoint* NextEndpoint(int32* id);
    static BMidiProducer* NextProducer(int32* id);
    static BMidiConsumer* NextConsumer(int32* id);

    // The registered endpoint with this id, with a reference taken for the caller; NULL when
    // there is none (or, with localOnly, when it belongs to another program).
    static BMidiEndpoint* FindEndpoint(int32 id, bool localOnly = false);
    static BMidiProducer* FindProducer(int32 id, bool localOnly = false);
    static BMidiConsumer* FindConsumer(int32 id, bool localOnly = false);

    // One watcher per process. The roster takes ownership of the messenger (it is deleted by
    // StopWatching() or the next StartWatching()). The watcher is first told of every
    // registered endpoint (B_MIDI_REGISTERED) and every connection (B_MIDI_CONNECTED) that
    // exists, then of every change, in order, from a thread of the kit.
    static void StartWatching(const BMessenger* watcher);
    static void StopWatching();

    // Register() and Unregister() of BMidiEndpoint come here.
    static status_t Register(BMidiEndpoint* endpoint);
    static status_t Unregister(BMidiEndpoint* endpoint);

private:
    BMidiRoster();
    ~BMidiRoster();
    BMidiRoster(const BMidiRoster&) = delete;
    BMidiRoster& operator=(const BMidiRoster&) = delete;

    friend class BPrivate::MidiRosterState;
};
