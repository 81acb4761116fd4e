#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "MidiEvent.h"

class BMidiLocalConsumer;

namespace BPrivate {

class MidiService;

// The working half of a local producer: where its events go. The roster changes the lists
// (under the lock), spray calls read them; a consumer leaves the lists before it is deleted.
// Inside a service's real-time cycle (MidiDirectScope::InCycle) the bytes reach the service's
// port without the lock: the service keeps the port until the cycle has ended.
class MidiProducerCore
{
public:
    // Bytes: to the service's port (when registered there) and to the consumers connected in
    // process.
    void SprayBytes(const uint8* data, size_t length, bool atomic, bigtime_t time);
    // A System Exclusive body, sent framed by F0 and F7.
    void SpraySystemExclusive(const uint8* body, size_t length, bigtime_t time);
    // Events without a wire form: to every local consumer connected, whatever carries the
    // connection.
    void SprayTyped(MidiEvent::Kind kind, int32 value, bigtime_t time);

    // The roster's side.
    void AddConsumer(BMidiLocalConsumer* consumer, bool inProcess);
    void RemoveConsumer(BMidiLocalConsumer* consumer);
    void SetService(MidiService* service, void* cookie);

private:
    void _SprayInCycle(const uint8* data, size_t length, bool atomic, bigtime_t time);
    void _DeliverInProcess(const uint8* data, size_t length, bool atomic, bigtime_t time);

    struct Target
    {
        BMidiLocalConsumer* consumer;
        bool inProcess; // false: the service carries the bytes, only typed events go here
    };

    std::mutex fLock;
    std::vector<Target> fTargets;
    std::atomic<int32> fInProcessTargets{0};
    // Written under the lock; read without it inside a cycle (the cookie last, as the sign
    // that the port can be used).
    std::atomic<MidiService*> fService{nullptr};
    std::atomic<void*> fCookie{nullptr};
    // The framed System Exclusive messages of the real-time thread: grows to the longest one
    // and stays, so that the cycle allocates only for a message longer than any before.
    std::vector<uint8> fCycleFrame;
};

} // namespace BPrivate
