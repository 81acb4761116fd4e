#include "MidiProducerCore.h"

#include <MidiLocalConsumer.h>

#include "MidiConsumerCore.h"
#include "MidiRosterState.h"
#include "service/MidiService.h"

namespace BPrivate {

static void deliver(BMidiLocalConsumer* consumer, MidiEvent&& event)
{
    event.due = event.time - consumer->Latency();
    MidiRosterState::CoreOf(consumer)->Enqueue(std::move(event));
}

void MidiProducerCore::SprayBytes(const uint8* data, size_t length, bool atomic, bigtime_t time)
{
    if (length == 0)
        return;
    std::lock_guard<std::mutex> guard(fLock);
    if (fService != nullptr && fCookie != nullptr)
        fService->Send(fCookie, data, length, time);
    for (const Target& target : fTargets) {
        if (!target.inProcess)
            continue;
        MidiEvent event;
        event.kind = MidiEvent::kBytes;
        event.atomic = atomic;
        event.time = time;
        event.SetBytes(data, length);
        deliver(target.consumer, std::move(event));
    }
}

void MidiProducerCore::SprayTyped(MidiEvent::Kind kind, int32 value, bigtime_t time)
{
    std::lock_guard<std::mutex> guard(fLock);
    for (const Target& target : fTargets) {
        MidiEvent event;
        event.kind = kind;
        event.value = value;
        event.time = time;
        deliver(target.consumer, std::move(event));
    }
}

void MidiProducerCore::AddConsumer(BMidiLocalConsumer* consumer, bool inProcess)
{
    std::lock_guard<std::mutex> guard(fLock);
    fTargets.push_back({consumer, inProcess});
}

void MidiProducerCore::RemoveConsumer(BMidiLocalConsumer* consumer)
{
    std::lock_guard<std::mutex> guard(fLock);
    for (auto it = fTargets.begin(); it != fTargets.end(); ++it) {
        if (it->consumer == consumer) {
            fTargets.erase(it);
            return;
        }
    }
}

void MidiProducerCore::SetService(MidiService* service, void* cookie)
{
    std::lock_guard<std::mutex> guard(fLock);
    fService = service;
    fCookie = cookie;
}

} // namespace BPrivate
