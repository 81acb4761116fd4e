#pragma once

#include <SupportDefs.h>

#include <mutex>
#include <vector>

#include "MidiEvent.h"

class BMidiLocalConsumer;

namespace BPrivate {

class MidiService;

// The working half of a local producer: where its events go. The roster changes the lists
// (under the lock), spray calls read them; a consumer leaves the lists before it is deleted.
class MidiProducerCore
{
public:
    // Bytes: to the service's port (when registered there) and to the consumers connected in
    // process.
    void SprayBytes(const uint8* data, size_t length, bool atomic, bigtime_t time);
    // Events without a wire form: to every local consumer connected, whatever carries the
    // connection.
    void SprayTyped(MidiEvent::Kind kind, int32 value, bigtime_t time);

    // The roster's side.
    void AddConsumer(BMidiLocalConsumer* consumer, bool inProcess);
    void RemoveConsumer(BMidiLocalConsumer* consumer);
    void SetService(MidiService* service, void* cookie);

private:
    struct Target
    {
        BMidiLocalConsumer* consumer;
        bool inProcess; // false: the service carries the bytes, only typed events go here
    };

    std::mutex fLock;
    std::vector<Target> fTargets;
    MidiService* fService = nullptr;
    void* fCookie = nullptr;
};

} // namespace BPrivate
