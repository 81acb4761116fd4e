#pragma once

#include <SupportDefs.h>

#include <alsa/asoundlib.h>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace BPrivate {

// The events that arrive at one local consumer's port, as complete MIDI messages, one message
// at a time, each with its status byte. System Exclusive comes in pieces (256 bytes from
// hardware ports): the pieces of each sender are joined into one message F0 ... F7. A real-time
// message inside System Exclusive is passed on at once; any other message of the same sender
// ends it, as a MIDI receiver treats it, and the part received is passed on closed with F7.
class AlsaInputAssembler
{
public:
    typedef std::function<void(const uint8* message, size_t length)> Output;

    explicit AlsaInputAssembler(size_t systemExclusiveLimit);

    void Take(const snd_seq_event_t& event, const Output& output);
    // A sender that went: its unfinished System Exclusive is forgotten.
    void Forget(const snd_seq_addr_t& sender);

    // System Exclusive messages dropped for being longer than the limit, since the last call.
    uint32 TakeOversized();

private:
    struct Collection
    {
        std::vector<uint8> bytes;
        bool collecting = false;
        bool overflow = false;
    };
    typedef std::pair<int, int> Sender;

    void _TakeSystemExclusive(Collection& collection, const uint8* data, size_t length,
                              const Output& output);
    void _Close(Collection& collection, const Output& output);

    const size_t fLimit;
    std::map<Sender, Collection> fCollections;
    uint32 fOversized = 0;
};

} // namespace BPrivate
