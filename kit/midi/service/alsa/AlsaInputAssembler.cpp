#include "AlsaInputAssembler.h"

#include "../../MidiParser.h"
#include "AlsaEventCodec.h"

namespace BPrivate {

// What a sender's buffer may keep between messages; a long message's memory goes with it.
static constexpr size_t kKeptCapacity = 4096;

AlsaInputAssembler::AlsaInputAssembler(size_t systemExclusiveLimit) : fLimit(systemExclusiveLimit)
{
}

void AlsaInputAssembler::Take(const snd_seq_event_t& event, const Output& output)
{
    Sender sender(event.source.client, event.source.port);
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) != SND_SEQ_EVENT_LENGTH_VARIABLE ||
            event.data.ext.ptr == NULL)
            return;
        _TakeSystemExclusive(fCollections[sender], static_cast<const uint8*>(event.data.ext.ptr),
                             event.data.ext.len, output);
        return;
    }
    uint8 bytes[AlsaEventCodec::kMaxBytes];
    size_t length = AlsaEventCodec::ToBytes(event, bytes);
    if (length == 0)
        return;
    if (bytes[0] < 0xF8) {
        auto it = fCollections.find(sender);
        if (it != fCollections.end() && it->second.collecting)
            _Close(it->second, output);
    }
    // A 14-bit parameter makes several messages; each is passed on by itself.
    for (size_t offset = 0; offset < length;) {
        size_t size = MidiParser::DataLength(bytes[offset]) + 1;
        output(bytes + offset, size);
        offset += size;
    }
}

void AlsaInputAssembler::_TakeSystemExclusive(Collection& collection, const uint8* data,
                                              size_t length, const Output& output)
{
    for (size_t i = 0; i < length; i++) {
        uint8 byte = data[i];
        if (byte >= 0xF8) {
            output(&byte, 1);
        } else if (byte == 0xF0) {
            if (collection.collecting)
                _Close(collection, output);
            collection.bytes.assign(1, 0xF0);
            collection.collecting = true;
            collection.overflow = false;
        } else if (!collection.collecting) {
            continue; // bytes outside any System Exclusive message
        } else if (byte >= 0x80) {
            _Close(collection, output);
        } else if (collection.bytes.size() + 1 < fLimit) {
            collection.bytes.push_back(byte);
        } else {
            collection.overflow = true;
        }
    }
}

void AlsaInputAssembler::_Close(Collection& collection, const Output& output)
{
    collection.collecting = false;
    if (collection.overflow) {
        fOversized++;
    } else {
        collection.bytes.push_back(0xF7);
        output(collection.bytes.data(), collection.bytes.size());
    }
    collection.bytes.clear();
    if (collection.bytes.capacity() > kKeptCapacity)
        std::vector<uint8>().swap(collection.bytes);
    collection.overflow = false;
}

void AlsaInputAssembler::Forget(const snd_seq_addr_t& sender)
{
    fCollections.erase(Sender(sender.client, sender.port));
}

uint32 AlsaInputAssembler::TakeOversized()
{
    uint32 count = fOversized;
    fOversized = 0;
    return count;
}

} // namespace BPrivate
