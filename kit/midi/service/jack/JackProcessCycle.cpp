#include "JackProcessCycle.h"

#include <OS.h>

#include "../../MidiConsumerCore.h"
#include "JackEventCodec.h"
#include "JackLocalPort.h"

namespace BPrivate {

void JackProcessCycle::Start(jack_client_t* client)
{
    fClock.Start(client);
}

int JackProcessCycle::Process(jack_nframes_t frames, void* data)
{
    JackProcessCycle* self = static_cast<JackProcessCycle*>(data);
    self->fInProcess.store(true);
    const JackCycleClock::Cycle& cycle = self->fClock.Note(frames);
    for (int i = 0; i < kMaxPorts; i++) {
        JackLocalPort* port = self->fSlots[i].load();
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

int JackProcessCycle::FreeSlot() const
{
    for (int i = 0; i < kMaxPorts; i++) {
        if (fSlots[i].load() == nullptr)
            return i;
    }
    return -1;
}

void JackProcessCycle::Attach(JackLocalPort* port)
{
    fSlots[port->slot].store(port);
}

void JackProcessCycle::Detach(JackLocalPort* port)
{
    if (port->slot >= 0)
        fSlots[port->slot].store(nullptr);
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
