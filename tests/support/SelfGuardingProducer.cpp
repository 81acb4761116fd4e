#include "SelfGuardingProducer.h"

#include <MidiConsumer.h>
#include <MidiRoster.h>

namespace midi_test {

SelfGuardingProducer::SelfGuardingProducer(const char* name)
    : BMidiLocalProducer(name), fGuard(&SelfGuardingProducer::_Guard, this)
{
}

void SelfGuardingProducer::Stop()
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        fQuit = true;
    }
    fChanged.notify_all();
    fGuard.join();
}

void SelfGuardingProducer::Connected(BMidiConsumer* consumer)
{
    if (consumer->IsLocal()) {
        std::lock_guard<std::mutex> guard(fLock);
        fPending.push_back(consumer->ID());
        fChanged.notify_all();
    }
    BMidiLocalProducer::Connected(consumer);
}

void SelfGuardingProducer::_Guard()
{
    std::unique_lock<std::mutex> lock(fLock);
    while (!fQuit) {
        if (fPending.empty()) {
            fChanged.wait(lock);
            continue;
        }
        int32 id = fPending.front();
        fPending.erase(fPending.begin());
        lock.unlock();
        if (BMidiConsumer* consumer = BMidiRoster::FindConsumer(id)) {
            Disconnect(consumer);
            consumer->Release();
        }
        lock.lock();
    }
}

} // namespace midi_test
