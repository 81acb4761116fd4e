#pragma once

#include <MidiEndpoint.h>

// An endpoint that receives MIDI events. Remote consumers are objects of this class itself.
class BMidiConsumer : public BMidiEndpoint
{
public:
    // How much earlier than their time stamps the consumer wants its events, microseconds.
    bigtime_t Latency() const { return fLatency.load(std::memory_order_relaxed); }

protected:
    BMidiConsumer(const char* name, bool isLocal, int32 id = -1);
    ~BMidiConsumer() override;

    std::atomic<bigtime_t> fLatency{0};

    friend class BPrivate::MidiRosterState;
};
