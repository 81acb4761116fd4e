#include "JackProcessCycle.h"

#include <OS.h>

#include <new>

#include "../../MidiConsumerCore.h"
#include "JackEventCodec.h"
#include "JackLocalPort.h"

namespace BPrivate {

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
    self->fInProcess.store(true);
    const JackCycleClock::Cycle& cycle = self->fClock.Note(frames);
    const SlotTable* slots = self->fSlots.load();
    for (int32 i = 0; i < slots->count; i++) {
        JackLocalPort* port = slots->ports[i].load();
        if (port == nullptr)
            continue;
        if (port->isOutput)
            self->_Output(port, cycle);
        else
            self->_Input(port, cycle);
    }
    self->fCycles.fetch_add(1);
    self->fInProcess.store(false);
    return 0;
}

void JackProcessCycle::_Output(JackLocalPort* port, const JackCycleClock::Cycle& cycle)
{
    void* buffer = jack_port_get_buffer(port->port, cycle.frames);
    JackEventCodec::Fill(buffer, fClock, cycle, *port->ring);
}

void JackProcessCycle::_Input(JackLocalPort* port, const JackCycleClock::Cycle& cycle)
{
    void* buffer = jack_port_get_buffer(port->port, cycle.frames);
    if (JackEventCodec::Take(buffer, cycle, port->consumer->Incoming()) > 0)
        port->consumer->Wake();
}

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
    fTables.push_back(std::move(larger));
    return slots->count;
}

void JackProcessCycle::Attach(JackLocalPort* port)
{
    fSlots.load()->ports[port->slot].store(port);
}

void JackProcessCycle::Detach(JackLocalPort* port)
{
    if (port->slot >= 0)
        fSlots.load()->ports[port->slot].store(nullptr);
}

void JackProcessCycle::WaitForCycle(const std::atomic<bool>& running) const
{
    if (!fInProcess.load())
        return;
    uint64 cycle = fCycles.load();
    while (running.load() && fCycles.load() == cycle)
        snooze(200);
}

} // namespace BPrivate
