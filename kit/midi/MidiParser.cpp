/*
 * Assembles MIDI messages from bytes with a small state machine. Both entry points try TakeWhole()
 * first and otherwise run _Scan(), which sorts the bytes into real-time, status and data;
 * ParseEvent() also clears leftover state before the scan and counts losses after it. fCount and
 * fExpected describe the message being built and stay equal after a complete channel message, so
 * that running status can go on. Only the two counters are atomic, so parsing calls on one parser
 * must not overlap.
 */
#include "MidiParser.h"

#include <cstdio>

namespace BPrivate {

MidiParser::MidiParser(size_t systemExclusiveLimit) : fLimit(systemExclusiveLimit) {}

void MidiParser::Reset()
{
    fCount = 0;
    fExpected = 0;
    fInSystemExclusive = false;
    fOverflow = false;
    fSystemExclusive.clear();
}

void MidiParser::PrepareForRealTime()
{
    fRealTime = true;
    // _DataByte() stops adding at fLimit bytes, so with this capacity its push_back() never
    // reallocates while parsing.
    fSystemExclusive.reserve(fLimit);
}

uint32 MidiParser::TakeOversized()
{
    return fOversized.exchange(0, std::memory_order_relaxed);
}

uint32 MidiParser::TakeMalformed()
{
    return fMalformed.exchange(0, std::memory_order_relaxed);
}

int32 MidiParser::DataLength(uint8 status)
{
    if (status < 0x80)
        return -1;
    if (status < 0xF0) {
        uint8 kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    }
    switch (status) {
    case 0xF0:
    case 0xF6:
    case 0xF7:
        return 0;
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    case 0xF4:
    case 0xF5:
    case 0xF9:
    case 0xFD:
        return -1;
    default:
        return 0; // the real-time messages
    }
}

void MidiParser::Parse(const uint8* data, size_t length, Sink& sink)
{
    if (TakeWhole(data, length)) {
        sink.Message(data, length);
        return;
    }
    _Scan(data, length, sink);
}

bool MidiParser::_Scan(const uint8* data, size_t length, Sink& sink)
{
    bool used = true;
    for (size_t i = 0; i < length; i++) {
        uint8 byte = data[i];
        if (byte >= 0xF8) {
            // Real-time bytes interrupt nothing: whatever is being collected goes on after.
            if (byte != 0xF9 && byte != 0xFD)
                sink.Message(&byte, 1);
        } else if (byte & 0x80) {
            _Status(byte, sink);
        } else if (!_DataByte(byte, sink)) {
            used = false;
        }
    }
    return used;
}

void MidiParser::ParseEvent(const uint8* data, size_t length, Sink& sink)
{
    if (TakeWhole(data, length)) {
        sink.Message(data, length);
        return;
    }
    if (!fInSystemExclusive) {
        fCount = 0;
        fExpected = 0;
    }
    bool dropped = !_Scan(data, length, sink);
    // 90 3C alone leaves 2 bytes of 3 and makes the event malformed, while a complete message
    // leaves the two equal. An event adds one to the counter, however many bytes it lost.
    if (fCount > 0 && fCount < fExpected) {
        dropped = true;
        fCount = 0;
        fExpected = 0;
    }
    if (dropped)
        fMalformed.fetch_add(1, std::memory_order_relaxed);
}

void MidiParser::_Status(uint8 status, Sink& sink)
{
    // Each status that gets here closes an open body, F7 included; F7 is then skipped further
    // down.
    if (fInSystemExclusive)
        _EndSystemExclusive(sink);
    fCount = 0;
    fExpected = 0;

    if (status == 0xF0) {
        fInSystemExclusive = true;
        fOverflow = false;
        fSystemExclusive.clear();
        return;
    }
    int32 dataLength = DataLength(status);
    // F7 outside System Exclusive and the undefined F4 and F5 are skipped; being System
    // Common statuses, they still end the running status.
    if (status == 0xF7 || dataLength < 0)
        return;
    if (dataLength == 0) {
        sink.Message(&status, 1);
        return;
    }
    fMessage[0] = status;
    fCount = 1;
    fExpected = 1 + dataLength;
}

bool MidiParser::_DataByte(uint8 byte, Sink& sink)
{
    if (fInSystemExclusive) {
        if (fSystemExclusive.size() < fLimit)
            fSystemExclusive.push_back(byte);
        else
            fOverflow = true;
        return true;
    }
    if (fExpected == 0)
        return false; // a stray data byte: no status to give it meaning
    // After 90 3C 40 both counts are 3. A following 3E sets the count back to 1, which keeps the
    // 90, and is stored at index 1; the next data byte completes the second message.
    if (fCount == fExpected) {
        // Running status: only channel messages keep their status for the next one.
        if (fMessage[0] >= 0xF0) {
            fCount = 0;
            fExpected = 0;
            return false;
        }
        fCount = 1;
    }
    fMessage[fCount++] = byte;
    if (fCount == fExpected)
        sink.Message(fMessage, fCount);
    return true;
}

void MidiParser::_EndSystemExclusive(Sink& sink)
{
    fInSystemExclusive = false;
    // A prepared parser may be on a real-time thread, where stdio could lock or block, so it only
    // counts.
    if (fOverflow && fRealTime) {
        fOversized.fetch_add(1, std::memory_order_relaxed);
    } else if (fOverflow) {
        fprintf(stderr, "MIDI: System Exclusive message longer than %zu bytes dropped\n", fLimit);
    } else {
        sink.SystemExclusive(fSystemExclusive.data(), fSystemExclusive.size());
    }
    fOverflow = false;
    // clear() keeps the capacity, which a prepared parser relies on for its next body.
    fSystemExclusive.clear();
    // Keep the buffer of a large message from lingering (unless it is kept on purpose).
    if (!fRealTime && fSystemExclusive.capacity() > 4096)
        fSystemExclusive.shrink_to_fit();
}

} // namespace BPrivate
