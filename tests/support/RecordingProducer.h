#pragma once

#include <atomic>

#include <MidiConsumer.h>
#include <MidiLocalProducer.h>

#include "Waitable.h"

namespace midi_test {

// Writes down its Connected and Disconnected hooks.
class RecordingProducer : public BMidiLocalProducer
{
public:
    explicit RecordingProducer(const char* name = NULL, std::atomic<bool>* deleted = NULL)
        : BMidiLocalProducer(name), fDeleted(deleted)
    {
    }
    void Connected(BMidiConsumer* consumer) override;
    void Disconnected(BMidiConsumer* consumer) override;

    Waitable fHooks;

protected:
    ~RecordingProducer() override
    {
        if (fDeleted != NULL)
            *fDeleted = true;
    }

private:
    std::atomic<bool>* fDeleted;
};

} // namespace midi_test
