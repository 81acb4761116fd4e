#pragma once

#include <SupportDefs.h>

#include <alsa/asoundlib.h>

namespace BPrivate {

// The translation between one complete MIDI message and one sequencer event, both ways. Only
// the event's type and data are touched: addressing and timing are the caller's. System
// Exclusive is not handled here, since its bytes travel outside the event (see
// AlsaOutputStream and AlsaInputAssembler).
class AlsaEventCodec
{
public:
    // The most bytes that one event becomes: a 14-bit parameter is four Control Changes.
    static constexpr size_t kMaxBytes = 12;

    // A channel, System Common or real-time message (status byte and all its data bytes) as an
    // event; false for a message the sequencer has no event for.
    static bool ToEvent(const uint8* message, size_t length, snd_seq_event_t* event);
    // The messages of an event, each with its status byte, into bytes (room for kMaxBytes); the
    // number of bytes, 0 for an event without a MIDI form.
    static size_t ToBytes(const snd_seq_event_t& event, uint8* bytes);

private:
    static bool _ChannelToEvent(const uint8* message, snd_seq_event_t* event);
    static bool _SystemToEvent(const uint8* message, snd_seq_event_t* event);
    static size_t _ChannelToBytes(const snd_seq_event_t& event, uint8* bytes);
    static size_t _ParameterToBytes(const snd_seq_event_t& event, uint8* bytes);
    static size_t _SystemToBytes(const snd_seq_event_t& event, uint8* bytes);
};

} // namespace BPrivate
