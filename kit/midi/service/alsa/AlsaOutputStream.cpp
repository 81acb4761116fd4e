#include "AlsaOutputStream.h"

#include <algorithm>

#include "AlsaEventCodec.h"

namespace BPrivate {

const std::vector<snd_seq_event_t>& AlsaOutputStream::Translate(const uint8* data, size_t length)
{
    fEvents.clear();
    fSystemExclusiveCount = 0;
    fParser.Parse(data, length, *this);
    return fEvents;
}

void AlsaOutputStream::Reset()
{
    fParser.Reset();
    fEvents.clear();
    fSystemExclusive.clear();
    fSystemExclusiveCount = 0;
}

void AlsaOutputStream::Message(const uint8* message, size_t length)
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    if (AlsaEventCodec::ToEvent(message, length, &event))
        fEvents.push_back(event);
}

void AlsaOutputStream::SystemExclusive(const uint8* body, size_t length)
{
    // Each message keeps its own buffer, so the pieces of earlier ones stay where they are.
    if (fSystemExclusiveCount == fSystemExclusive.size())
        fSystemExclusive.emplace_back();
    std::vector<uint8>& bytes = fSystemExclusive[fSystemExclusiveCount++];
    bytes.clear();
    bytes.reserve(length + 2);
    bytes.push_back(0xF0);
    bytes.insert(bytes.end(), body, body + length);
    bytes.push_back(0xF7);
    for (size_t offset = 0; offset < bytes.size(); offset += kPieceSize) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_sysex(&event, std::min(kPieceSize, bytes.size() - offset),
                             bytes.data() + offset);
        fEvents.push_back(event);
    }
}

} // namespace BPrivate
