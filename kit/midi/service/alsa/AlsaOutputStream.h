#pragma once

#include <SupportDefs.h>

#include <alsa/asoundlib.h>
#include <vector>

#include "../../MidiParser.h"

namespace BPrivate {

// The bytes that one local producer sends, as sequencer events: the kit's parser cuts them into
// messages (running status expanded, real-time bytes passed at once, System Exclusive collected
// over any number of calls), and each message becomes an event. System Exclusive goes out in
// pieces, as hardware ports send it, so that a long message never needs more of the
// sequencer's memory at once than one piece.
class AlsaOutputStream : private MidiParser::Sink
{
public:
    static constexpr size_t kPieceSize = 256;

    // The events of these bytes, in order, with only type and data set. A System Exclusive
    // piece points into the stream's own memory, which stays until the next call.
    const std::vector<snd_seq_event_t>& Translate(const uint8* data, size_t length);
    void Reset();

private:
    void Message(const uint8* message, size_t length) override;
    void SystemExclusive(const uint8* body, size_t length) override;

    MidiParser fParser;
    std::vector<snd_seq_event_t> fEvents;
    std::vector<std::vector<uint8>> fSystemExclusive;
    size_t fSystemExclusiveCount = 0;
};

} // namespace BPrivate
