// The MIDI parser fed arbitrary bytes in arbitrary pieces, as JACK and ALSA hand them over.
// The first bytes choose the body limit and how the rest is cut. Whatever the cut, the
// messages that come out are those of the whole input parsed at once, and each is well
// formed: a status byte and as many data bytes as its status takes, never longer than what
// was fed; a System Exclusive body only after an F0, of data bytes only, within the limit.
#include <MidiParser.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using BPrivate::MidiParser;

namespace {

class Recorder : public MidiParser::Sink
{
public:
    void Message(const uint8* message, size_t length) override
    {
        if (length == 0 || length > 3 || length > fFed || message[0] < 0x80 || message[0] == 0xF0 ||
            message[0] == 0xF7 || (int32)length != 1 + MidiParser::DataLength(message[0]))
            abort();
        for (size_t i = 1; i < length; i++) {
            if (message[i] >= 0x80)
                abort();
        }
        fEvents.push_back(0);
        fEvents.insert(fEvents.end(), message, message + length);
    }
    void SystemExclusive(const uint8* body, size_t length) override
    {
        if (fStarts == 0 || length > fLimit || length > fFed)
            abort();
        for (size_t i = 0; i < length; i++) {
            if (body[i] >= 0x80)
                abort();
        }
        fStarts--;
        fEvents.push_back(0xF0);
        fEvents.insert(fEvents.end(), body, body + length);
        fEvents.push_back(0xF7);
    }
    // Before each piece: what has been fed so far and how many F0s it held that have not
    // yet ended in a body. A body may end in the piece that starts the next message.
    void Feed(const uint8* data, size_t length)
    {
        fFed += length;
        for (size_t i = 0; i < length; i++)
            fStarts += data[i] == 0xF0;
    }

    std::vector<uint8> fEvents;
    size_t fLimit = 0;
    size_t fFed = 0;
    size_t fStarts = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Small limits make oversized bodies common; 0 keeps the program's own, which no input
    // of the fuzzer's length reaches.
    bool small = data[0] != 0;
    size_t limit = small ? data[0] % 64 : MidiParser::kDefaultSystemExclusiveLimit;
    uint32 cuts = data[1];
    data += 2;
    size -= 2;

    Recorder whole, pieces;
    whole.fLimit = pieces.fLimit = limit;
    MidiParser wholeParser(limit), piecesParser(limit);
    // Prepared, an oversized body is counted rather than reported on stderr.
    if (small) {
        wholeParser.PrepareForRealTime();
        piecesParser.PrepareForRealTime();
    }

    whole.Feed(data, size);
    wholeParser.Parse(data, size, whole);

    uint32 state = cuts * 2654435761u + 1;
    for (size_t at = 0; at < size;) {
        state = state * 1103515245u + 12345u;
        size_t piece = 1 + (state >> 16) % (1 + cuts % 17);
        if (piece > size - at)
            piece = size - at;
        pieces.Feed(data + at, piece);
        piecesParser.Parse(data + at, piece, pieces);
        at += piece;
    }
    if (whole.fEvents != pieces.fEvents ||
        wholeParser.TakeOversized() != piecesParser.TakeOversized())
        abort();
    return 0;
}
