#pragma once

#include <SupportDefs.h>

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <vector>

#include "JackCycleClock.h"

namespace BPrivate {

struct JackLocalPort;

// The client's process callback: each cycle it moves the events of every attached port
// between the port's buffer and its ring. It runs on JACK's real-time thread, so everything
// it reaches is lock-free and allocated beforehand; ports come and go through atomic slots.
// The slots are a table that a full one's replacement, twice as large, takes over from.
// The input ports go first: a real-time-safe consumer's hooks run right there, and what they
// spray leaves through the output ports in the same cycle, at the frames of the events that
// caused it.
class JackProcessCycle
{
public:
    static constexpr int32 kFirstSlots = 256;

    JackProcessCycle();

    // Before the client is activated.
    void Start(jack_client_t* client);
    static int Process(jack_nframes_t frames, void* data);

    // libjack's error lines: printed, except on a process thread, which must not do I/O, so
    // there they are counted (the first one kept) for TakeErrors().
    static void Error(const char* text);
    // The errors counted since the last call, and the first one's text ("" for none).
    static uint32 TakeErrors(char* first, size_t size);

    // A slot that no port holds, made when every slot is taken; -1 only when there is no
    // memory for more. Callers serialise looking, attaching and detaching among themselves.
    int FreeSlot();
    // The port, in the slot it names, is served from the next cycle on.
    void Attach(JackLocalPort* port);
    void Detach(JackLocalPort* port);
    // Returns once the callback no longer holds a port it read before a slot was cleared (or
    // once the server stops running cycles, as running tells).
    void WaitForCycle(const std::atomic<bool>& running) const;
    // The cycles that the server ran without this client since the last call: whatever reached
    // the client's input ports in them is lost.
    uint32 TakeMissedCycles() { return fMissed.exchange(0); }
    // A spray of a hook that this cycle runs (inside its MidiDirectScope), to an output port:
    // out in the same cycle, at the frame of the event that caused it (see JackEventCodec::Put).
    void SendInCycle(JackLocalPort* port, const uint8* data, size_t length, bigtime_t time);

private:
    void _CountMissed(const JackCycleClock::Cycle& cycle);
    void _Fetch(JackLocalPort* port, const JackCycleClock::Cycle& cycle);
    void _Begin(JackLocalPort* port, const JackCycleClock::Cycle& cycle);
    void _Output(JackLocalPort* port, const JackCycleClock::Cycle& cycle);
    void _Input(JackLocalPort* port, const JackCycleClock::Cycle& cycle);
    void _Deliver(JackLocalPort* port, void* buffer, const JackCycleClock::Cycle& cycle);

    JackCycleClock fClock; // the process thread's own
    // Likewise: the cycle under way, and the event whose hooks run, by its stamp and frame.
    const JackCycleClock::Cycle* fCurrent = nullptr;
    bigtime_t fEventTime = -1;
    jack_nframes_t fEventFrame = 0;
    // Likewise: the buffers of the cycle's inputs, the first kInputsCompared of them.
    static constexpr int32 kInputsCompared = 64;
    void* fInputs[kInputsCompared] = {};
    int32 fInputCount = 0;
    struct SlotTable
    {
        explicit SlotTable(int32 size);
        const int32 count;
        std::unique_ptr<std::atomic<JackLocalPort*>[]> ports;
    };
    // The table the callback reads. Tables that a larger one replaced stay until this object
    // goes, since a cycle under way may still read one.
    // The ports of one direction, in the order of their slots.
    template <typename Visit> void _Each(const SlotTable* slots, bool outputs, Visit visit);
    std::atomic<SlotTable*> fSlots{nullptr};
    std::vector<std::unique_ptr<SlotTable>> fTables;
    std::atomic<bool> fInProcess{false};
    std::atomic<uint64> fCycles{0};
    jack_nframes_t fNextFrame = 0;  // the process thread's own
    jack_nframes_t fLastFrames = 0; // likewise; 0 before the first cycle
    std::atomic<uint32> fMissed{0};
};

} // namespace BPrivate
