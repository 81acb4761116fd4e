#pragma once

#include <functional>

#include <SupportDefs.h>

class BMessage;

// The connections the MIDI roster reports, for an object that is no handler and so cannot
// observe the roster agent (the mixer engine): the agent hands every B_MIDI_CONNECTED and
// B_MIDI_DISCONNECTED to each started watch, on the agent's thread, in the order the roster
// sent them. The roster reports each change once, whoever made it (this program, another one,
// a port or a program that went, the service that went), so a watch can count on them.
class ZMidiConnectionWatch
{
public:
    typedef std::function<void(int32 producer, int32 consumer, bool connected)> Hook;

    explicit ZMidiConnectionWatch(Hook hook);
    ~ZMidiConnectionWatch();

    // Between Start() and Stop() the hook runs for every report. Stop() returns once the hook
    // runs no more and never will; the hook itself may not start or stop a watch.
    void Start();
    void Stop();

    // One roster notification (B_MIDI_EVENT), from the agent.
    static void HandleMidiEvent(const BMessage& event);

private:
    ZMidiConnectionWatch(const ZMidiConnectionWatch&) = delete;
    ZMidiConnectionWatch& operator=(const ZMidiConnectionWatch&) = delete;

    Hook fHook;
};
