#include "RecordingProducer.h"

#include "MidiNotifications.h"

namespace midi_test {

void RecordingProducer::Connected(BMidiConsumer* consumer)
{
    fHooks.Add(id_text("Connected", consumer->ID()));
    BMidiLocalProducer::Connected(consumer);
}

void RecordingProducer::Disconnected(BMidiConsumer* consumer)
{
    fHooks.Add(id_text("Disconnected", consumer->ID()));
    BMidiLocalProducer::Disconnected(consumer);
}

} // namespace midi_test
