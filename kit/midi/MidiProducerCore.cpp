/*
 * Sends what a local producer sprays along two routes: raw bytes go to the service's port and, as
 * queued events, to the targets marked inProcess, while typed events go to every target. System
 * Exclusive bodies are framed first and then take the byte route. Outside a cycle fLock covers the
 * whole send, so RemoveConsumer() and SetService() wait for a spray under way.
 */
#include "MidiProducerCore.h"

#include <cstring>

#include <MidiLocalConsumer.h>

#include "MidiConsumerCore.h"
#include "MidiDirectScope.h"
#include "MidiRosterState.h"
#include "service/MidiService.h"

namespace BPrivate {

static void deliver(BMidiLocalConsumer* consumer, MidiEvent&& event)
{
    // The event falls due early by the consumer's latency: time 1000000 with a latency of 5000
    // gives 995000.
    event.due = event.time - consumer->Latency();
    MidiRosterState::CoreOf(consumer)->Enqueue(std::move(event));
}

void MidiProducerCore::SprayBytes(const uint8* data, size_t length, bool atomic, bigtime_t time)
{
    if (length == 0)
        return;
    if (MidiDirectScope::InCycle()) {
        _SprayInCycle(data, length, atomic, time);
        return;
    }
    std::lock_guard<std::mutex> guard(fLock);
    MidiService* service = fService.load();
    void* cookie = fCookie.load();
    if (service != nullptr && cookie != nullptr)
        service->Send(cookie, data, length, time);
    _DeliverInProcess(data, length, atomic, time);
}

void MidiProducerCore::SpraySystemExclusive(const uint8* body, size_t length, bigtime_t time)
{
    std::vector<uint8> own;
    std::vector<uint8>& message = MidiDirectScope::InCycle() ? fCycleFrame : own;
    // The cycle's frame keeps its largest size, so the length is passed on separately: a body of 3
    // bytes sends 5, however long the buffer is.
    if (message.size() < length + 2)
        message.resize(length + 2);
    message[0] = 0xF0;
    if (length > 0)
        memcpy(&message[1], body, length);
    message[length + 1] = 0xF7;
    SprayBytes(message.data(), length + 2, true, time);
}

void MidiProducerCore::_SprayInCycle(const uint8* data, size_t length, bool atomic, bigtime_t time)
{
    // The cookie is read before the service, the reverse of SetService()'s storing order: whoever
    // sees a new cookie also sees the service stored before it.
    void* cookie = fCookie.load();
    MidiService* service = fService.load();
    if (service != nullptr && cookie != nullptr)
        service->Send(cookie, data, length, time);
    // Consumers in process only where the service could not carry a connection: they take
    // the lock and their queue's memory, as from any other thread.
    if (fInProcessTargets.load() > 0) {
        std::lock_guard<std::mutex> guard(fLock);
        _DeliverInProcess(data, length, atomic, time);
    }
}

void MidiProducerCore::_DeliverInProcess(const uint8* data, size_t length, bool atomic,
                                         bigtime_t time)
{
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
    if (inProcess)
        fInProcessTargets.fetch_add(1);
}

void MidiProducerCore::RemoveConsumer(BMidiLocalConsumer* consumer)
{
    std::lock_guard<std::mutex> guard(fLock);
    for (auto it = fTargets.begin(); it != fTargets.end(); ++it) {
        if (it->consumer == consumer) {
            // The count must follow the list, since a cycle looks at the count alone to decide
            // whether to take the lock.
            if (it->inProcess)
                fInProcessTargets.fetch_sub(1);
            fTargets.erase(it);
            return;
        }
    }
}

void MidiProducerCore::SetService(MidiService* service, void* cookie)
{
    std::lock_guard<std::mutex> guard(fLock);
    // With the cookie cleared first, a cycle that starts during the change finds no port and skips
    // the service.
    fCookie.store(nullptr);
    fService.store(service);
    fCookie.store(cookie);
}

} // namespace BPrivate
