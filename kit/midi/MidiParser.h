#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <vector>

namespace BPrivate {

// Turns a stream of MIDI bytes, in chunks of any size, into complete messages: running status
// is expanded, real-time bytes (F8..FF) are passed on at once wherever they appear (also
// inside System Exclusive), System Exclusive bodies are collected over any number of chunks
// and passed on without F0 and F7. A System Exclusive message that another status byte
// interrupts ends there and is passed on with what it holds, as a MIDI receiver treats it.
// Stray data bytes, unfinished messages and the undefined statuses F4, F5, F9 and FD are
// skipped; the next good message is not lost. A System Exclusive body longer than the limit
// is dropped with one line on stderr. Tempo changes and all-notes-off have no form on the
// wire, so they never come out of the parser.
class MidiParser
{
public:
    class Sink
    {
    public:
        virtual ~Sink() = default;
        // A channel, System Common or real-time message: status byte and its data bytes.
        virtual void Message(const uint8* message, size_t length) = 0;
        virtual void SystemExclusive(const uint8* body, size_t length) = 0;
    };

    // Large enough for the bulk dumps of samplers and editors.
    static constexpr size_t kDefaultSystemExclusiveLimit = 1024 * 1024;

    explicit MidiParser(size_t systemExclusiveLimit = kDefaultSystemExclusiveLimit);

    void Parse(const uint8* data, size_t length, Sink& sink);
    // One event of a transport that carries each message whole (a JACK event): it starts with
    // no running status, for its sender gave it none; only a System Exclusive message still
    // open goes on, as long ones are sent in pieces. Data bytes that no status of the event
    // gives meaning, and a message the event leaves unfinished, are dropped and the event is
    // counted (see TakeMalformed): netjack2, for one, puts zeros where it could not carry a
    // message, and completing those with an earlier status would invent messages.
    void ParseEvent(const uint8* data, size_t length, Sink& sink);
    // The bytes, when they are exactly one whole channel message and no System Exclusive
    // message is open (what nearly every event and spray is): taken as Parse() and
    // ParseEvent() take them, the running status included, for the caller to pass on itself.
    // False, and nothing taken, for anything else.
    bool TakeWhole(const uint8* data, size_t length)
    {
        if (fInSystemExclusive || length < 2 || length > 3)
            return false;
        uint8 status = data[0];
        if (status < 0x80 || status >= 0xF0 || (data[1] & 0x80) != 0)
            return false;
        size_t expected = (status & 0xE0) == 0xC0 ? 2 : 3; // C0 and D0 take one data byte
        if (length != expected || (length == 3 && (data[2] & 0x80) != 0))
            return false;
        fMessage[0] = status;
        fMessage[1] = data[1];
        fMessage[2] = length == 3 ? data[2] : 0;
        fCount = length;
        fExpected = length;
        return true;
    }
    // Forgets any unfinished message and the running status.
    void Reset();
    // For a real-time thread: the memory for the longest body allowed is taken now and kept,
    // and a body over the limit is counted (see TakeOversized) instead of reported.
    void PrepareForRealTime();
    // The bodies dropped for their length since the last call (only counted when prepared for
    // real time).
    uint32 TakeOversized();
    // The events that ParseEvent dropped bytes of since the last call; any thread.
    uint32 TakeMalformed();

    // The number of data bytes that follow a status byte, or -1 for a status that is not
    // defined (or a data byte).
    static int32 DataLength(uint8 status);

private:
    // Whether every data byte belonged to a message.
    bool _Scan(const uint8* data, size_t length, Sink& sink);
    void _Status(uint8 status, Sink& sink);
    // Whether the byte belonged to a message.
    bool _DataByte(uint8 byte, Sink& sink);
    void _EndSystemExclusive(Sink& sink);

    const size_t fLimit;
    uint8 fMessage[3] = {};
    size_t fCount = 0;    // bytes of fMessage collected, the status included
    size_t fExpected = 0; // bytes that make fMessage complete
    bool fInSystemExclusive = false;
    bool fOverflow = false;
    bool fRealTime = false;
    std::atomic<uint32> fOversized{0}; // taken by another thread
    std::atomic<uint32> fMalformed{0};
    std::vector<uint8> fSystemExclusive;
};

} // namespace BPrivate
