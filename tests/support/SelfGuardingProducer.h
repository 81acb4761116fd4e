#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <MidiLocalProducer.h>

namespace midi_test {

// Undoes every connection to a consumer of this process, as the mixer does: the hook hands
// the consumer to a thread of the producer's own, which disconnects it.
class SelfGuardingProducer : public BMidiLocalProducer
{
public:
    explicit SelfGuardingProducer(const char* name);
    // Before the last release: the guard's thread uses the producer.
    void Stop();
    void Connected(BMidiConsumer* consumer) override;

private:
    void _Guard();

    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<int32> fPending;
    bool fQuit = false;
    std::thread fGuard;
};

} // namespace midi_test
