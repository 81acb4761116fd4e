#pragma once

#include <List.h>
#include <MidiEndpoint.h>

class BMidiConsumer;

// An endpoint that sends MIDI events. Remote producers are objects of this class itself.
class BMidiProducer : public BMidiEndpoint
{
public:
    // Connects this producer to a consumer (of this or another program): B_OK, B_BAD_VALUE for
    // NULL, B_ERROR when the pair is already connected or cannot be connected (a local
    // endpoint that is not registered reaches only local ones), or the service's error.
    // Watchers are told B_MIDI_CONNECTED, and a local producer's Connected() hook runs.
    status_t Connect(BMidiConsumer* consumer);
    // B_OK, B_BAD_VALUE for NULL, B_ERROR when the pair is not connected, or the service's
    // error. Watchers are told B_MIDI_DISCONNECTED, a local producer's Disconnected() runs.
    status_t Disconnect(BMidiConsumer* consumer);
    bool IsConnected(BMidiConsumer* consumer) const;
    // The consumers connected now, each with a reference taken for the caller: Release()
    // each of them and delete the list.
    BList* Connections() const;

protected:
    BMidiProducer(const char* name, bool isLocal, int32 id = -1);
    ~BMidiProducer() override;

    friend class BPrivate::MidiRosterState;
};
