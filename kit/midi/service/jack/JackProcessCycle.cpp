#include "JackProcessCycle.h"

#include <jack/midiport.h>

#include <OS.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "../../MidiConsumerCore.h"
#include "../../MidiDirectScope.h"
#include "JackEventCodec.h"
#include "JackLocalPort.h"

#include "JackCalls.h"

namespace BPrivate {

namespace {

thread_local bool tProcessThread = false;

// The errors of the process threads: a count, and the first one's text, which the thread that
// moves the state from kFree to kWriting writes and the reader takes once it is kReady.
enum ErrorState : int
{
    kFree,
    kWriting,
    kReady
};
std::atomic<uint32> sErrors{0};
std::atomic<int> sErrorState{kFree};
char sFirstError[256];

} // namespace

// The trailing () nulls the slots, and null marks a slot as free. If the allocation fails, ports
// itself is null, which FreeSlot checks for.
JackProcessCycle::SlotTable::SlotTable(int32 size)
    : count(size), ports(new (std::nothrow) std::atomic<JackLocalPort*>[size]())
{
}

JackProcessCycle::JackProcessCycle()
{
    fTables.emplace_back(new SlotTable(kFirstSlots));
    fSlots.store(fTables.back().get());
}

void JackProcessCycle::Start(jack_client_t* client)
{
    fClock.Start(client);
}

int JackProcessCycle::Process(jack_nframes_t frames, void* data)
{
    JackProcessCycle* self = static_cast<JackProcessCycle*>(data);
    tProcessThread = true;
    self->fInProcess.store(true);
    const JackCycleClock::Cycle& cycle = self->fClock.Note(frames);
    self->_CountMissed(cycle);
    self->fCurrent = &cycle;
    const SlotTable* slots = self->fSlots.load();
    // Every input's buffer first: an input connected to one output of this client alone may be
    // that output's very buffer, which must still hold the last cycle's events when it is read.
    self->fInputCount = 0;
    self->_Each(slots, false, [&](JackLocalPort* port) { self->_Fetch(port, cycle); });
    self->_Each(slots, true, [&](JackLocalPort* port) { self->_Begin(port, cycle); });
    self->_Each(slots, false, [&](JackLocalPort* port) { self->_Input(port, cycle); });
    self->_Each(slots, true, [&](JackLocalPort* port) { self->_Output(port, cycle); });
    self->fCycles.fetch_add(1);
    self->fInProcess.store(false);
    return 0;
}

template <typename Visit>
void JackProcessCycle::_Each(const SlotTable* slots, bool outputs, Visit visit)
{
    for (int32 i = 0; i < slots->count; i++) {
        JackLocalPort* port = slots->ports[i].load();
        if (port != nullptr && port->isOutput == outputs)
            visit(port);
    }
}

void JackProcessCycle::_CountMissed(const JackCycleClock::Cycle& cycle)
{
    // A cycle of the same length that does not follow the last one: the server ran cycles
    // without this client, which it woke too late. (PipeWire also skips a client's cycles when
    // the period changes, until the client has heard of it: those are not counted.) A cycle
    // that starts where the last one did is the server catching up, not a loss.
    jack_nframes_t ahead = cycle.frame - fNextFrame;
    if (cycle.frames == fLastFrames && ahead != 0 && ahead < (1u << 31))
        fMissed.fetch_add(ahead / cycle.frames);
    fLastFrames = cycle.frames;
    fNextFrame = cycle.frame + cycle.frames;
}

void JackProcessCycle::_Fetch(JackLocalPort* port, const JackCycleClock::Cycle& cycle)
{
    port->buffer = jack_port_get_buffer(port->port, cycle.frames);
    port->begun = true;
    if (fInputCount < kInputsCompared)
        fInputs[fInputCount] = port->buffer;
    fInputCount++;
}

void JackProcessCycle::_Begin(JackLocalPort* port, const JackCycleClock::Cycle& cycle)
{
    void* buffer = jack_port_get_buffer(port->port, cycle.frames);
    // An output that an input of this client reads as its own buffer is written after the
    // inputs, as always; so are all outputs when there are too many inputs to compare.
    bool shared = fInputCount > kInputsCompared;
    for (int32 i = 0; i < fInputCount && !shared; i++)
        shared = fInputs[i] == buffer;
    if (shared)
        port->begun = false;
    else
        JackEventCodec::Begin(buffer, fClock, cycle, *port);
}

void JackProcessCycle::_Output(JackLocalPort* port, const JackCycleClock::Cycle& cycle)
{
    // A port attached since the cycle began has no buffer yet.
    void* buffer = port->begun ? port->buffer : jack_port_get_buffer(port->port, cycle.frames);
    JackEventCodec::Fill(buffer, fClock, cycle, *port);
}

void JackProcessCycle::SendInCycle(JackLocalPort* port, const uint8* data, size_t length,
                                   bigtime_t time)
{
    JackEventCodec::Put(fClock, *fCurrent, *port, time, data, length, fEventTime, fEventFrame);
}

void JackProcessCycle::_Input(JackLocalPort* port, const JackCycleClock::Cycle& cycle)
{
    // A port attached since the cycle began has no buffer yet.
    void* buffer = port->begun ? port->buffer : jack_port_get_buffer(port->port, cycle.frames);
    port->begun = false;
    if (port->consumer->RealTimeSafe())
        _Deliver(port, buffer, cycle);
    else if (JackEventCodec::Take(buffer, cycle, port->consumer->Incoming()) > 0)
        port->consumer->Wake();
}

void JackProcessCycle::_Deliver(JackLocalPort* port, void* buffer,
                                const JackCycleClock::Cycle& cycle)
{
    // Events that reached the consumer's ring before it was marked go first.
    MidiRing& waiting = port->consumer->Incoming();
    if (!waiting.Empty()) {
        // After the records: a consumer that went to sleep meanwhile must see them.
        JackEventCodec::Take(buffer, cycle, waiting);
        port->consumer->Wake();
        return;
    }
    MidiDirectScope scope(true);
    // A stamp maps back to its frame exactly while a frame is no shorter than the clock's tick.
    bool exact = cycle.end - cycle.start >= bigtime_t(cycle.frames);
    uint32 count = jack_midi_get_event_count(buffer);
    if (count == 0)
        return;
    port->consumer->BeginDirect();
    for (uint32 i = 0; i < count; i++) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0)
            continue;
        bigtime_t time = JackCycleClock::TimeOf(cycle, event.time);
        if (exact) {
            fEventTime = time;
            fEventFrame = event.time;
        }
        port->consumer->DeliverDirect(time, event.buffer, event.size);
    }
    fEventTime = -1;
    port->consumer->EndDirect();
}

void JackProcessCycle::Error(const char* text)
{
    if (!tProcessThread) {
        fprintf(stderr, "JACK: %s\n", text);
        return;
    }
    sErrors.fetch_add(1);
    int expected = kFree;
    // Failing here means an earlier text hasn't been collected yet, so this error is only counted.
    if (sErrorState.compare_exchange_strong(expected, kWriting)) {
        strncpy(sFirstError, text, sizeof(sFirstError) - 1);
        sFirstError[sizeof(sFirstError) - 1] = '\0';
        sErrorState.store(kReady);
    }
}

// The count and the text are taken separately: while a writer is still copying, the count can be
// above zero with an empty text, which a later call then returns.
uint32 JackProcessCycle::TakeErrors(char* first, size_t size)
{
    first[0] = '\0';
    uint32 count = sErrors.exchange(0);
    if (sErrorState.load() == kReady) {
        strncpy(first, sFirstError, size - 1);
        first[size - 1] = '\0';
        sErrorState.store(kFree);
    }
    return count;
}

// Doesn't reserve the slot: a second call before Attach returns the same index. A full table of 8
// grows to 16 and gives 8. Attach and Detach must not run during the copy, or their change could
// be lost.
int JackProcessCycle::FreeSlot()
{
    SlotTable* slots = fSlots.load();
    for (int32 i = 0; i < slots->count; i++) {
        if (slots->ports[i].load() == nullptr)
            return i;
    }
    // The callback moves on to a table with the same ports in the same slots and as many free.
    std::unique_ptr<SlotTable> larger(new (std::nothrow) SlotTable(slots->count * 2));
    if (!larger || !larger->ports)
        return -1;
    for (int32 i = 0; i < slots->count; i++)
        larger->ports[i].store(slots->ports[i].load());
    fSlots.store(larger.get());
    // Older tables are kept, because a callback that loaded one before the switch reads it until
    // its cycle ends.
    fTables.push_back(std::move(larger));
    return slots->count;
}

void JackProcessCycle::Attach(JackLocalPort* port)
{
    // The callback may use the port at once, so its other fields must be set before this store.
    fSlots.load()->ports[port->slot].store(port);
}

void JackProcessCycle::Detach(JackLocalPort* port)
{
    if (port->slot >= 0)
        fSlots.load()->ports[port->slot].store(nullptr);
}

void JackProcessCycle::WaitForCycle(const std::atomic<bool>& running) const
{
    // No callback is running, so a later one will see the slots as they are now.
    if (!fInProcess.load())
        return;
    uint64 cycle = fCycles.load();
    // Also ends when running turns false, as the count may never rise again once callbacks stop.
    while (running.load() && fCycles.load() == cycle)
        snooze(200);
}

} // namespace BPrivate
