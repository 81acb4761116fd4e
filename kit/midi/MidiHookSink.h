#pragma once

#include <SupportDefs.h>

#include "MidiParser.h"

class BMidiLocalConsumer;

namespace BPrivate {

// Turns the parser's messages into calls of a consumer's hooks, all stamped with the time of the
// bytes being parsed. A consumer has one for its own thread and one for a service's thread
// that delivers to it directly, so that the two never share a parser or a time.
class MidiHookSink final : public MidiParser::Sink
{
public:
    // A real-time one takes its parser's memory now (see MidiParser::PrepareForRealTime).
    MidiHookSink(BMidiLocalConsumer* owner, bool realTime);

    // A stream in pieces of any size (in-process delivery), or one event of a service: see
    // MidiParser::ParseEvent.
    void Parse(const uint8* data, size_t length, bigtime_t time, bool event = false);

    void Message(const uint8* message, size_t length) override;
    void SystemExclusive(const uint8* body, size_t length) override;

    uint32 TakeOversized() { return fParser.TakeOversized(); }
    uint32 TakeMalformed() { return fParser.TakeMalformed(); }

private:
    BMidiLocalConsumer* fOwner;
    MidiParser fParser;
    bigtime_t fTime = 0;
};

} // namespace BPrivate
