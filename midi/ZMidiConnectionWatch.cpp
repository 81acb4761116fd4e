#include "ZMidiConnectionWatch.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <Message.h>
#include <MidiRoster.h>

namespace {

// Never destroyed: the agent may still report during exit. The hooks run under the lock, so
// that a watch once stopped is never called again.
struct Watches
{
    std::mutex lock;
    std::vector<ZMidiConnectionWatch*> started;
};

Watches& watches()
{
    static Watches* sWatches = new Watches;
    return *sWatches;
}

} // namespace

ZMidiConnectionWatch::ZMidiConnectionWatch(Hook hook) : fHook(std::move(hook)) {}

ZMidiConnectionWatch::~ZMidiConnectionWatch()
{
    Stop();
}

void ZMidiConnectionWatch::Start()
{
    Watches& w = watches();
    std::lock_guard<std::mutex> guard(w.lock);
    if (std::find(w.started.begin(), w.started.end(), this) == w.started.end())
        w.started.push_back(this);
}

void ZMidiConnectionWatch::Stop()
{
    Watches& w = watches();
    std::lock_guard<std::mutex> guard(w.lock);
    std::erase(w.started, this);
}

void ZMidiConnectionWatch::HandleMidiEvent(const BMessage& event)
{
    int32 op;
    int32 producer;
    int32 consumer;
    if (event.FindInt32("be:op", &op) != B_OK ||
        (op != B_MIDI_CONNECTED && op != B_MIDI_DISCONNECTED) ||
        event.FindInt32("be:producer", &producer) != B_OK ||
        event.FindInt32("be:consumer", &consumer) != B_OK)
        return;
    Watches& w = watches();
    std::lock_guard<std::mutex> guard(w.lock);
    for (ZMidiConnectionWatch* watch : w.started)
        watch->fHook(producer, consumer, op == B_MIDI_CONNECTED);
}
