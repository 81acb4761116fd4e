#include "MidiIconCodec.h"

#include <mutex>

namespace BPrivate {

namespace {

// Never destroyed: services' threads may still ask while the program exits.
std::mutex& codec_lock()
{
    static std::mutex* sLock = new std::mutex;
    return *sLock;
}

MidiIconCodec sCodec = {nullptr, nullptr};

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

void set_midi_icon_codec(const MidiIconCodec& codec)
{
    std::lock_guard<std::mutex> guard(codec_lock());
    sCodec = codec;
}

MidiIconCodec midi_icon_codec()
{
    std::lock_guard<std::mutex> guard(codec_lock());
    return sCodec;
}

std::string encode_base64(const std::string& bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32 chunk = uint8(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            chunk |= uint8(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            chunk |= uint8(bytes[i + 2]);
        text += kAlphabet[(chunk >> 18) & 63];
        text += kAlphabet[(chunk >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
    }
    return text;
}

bool decode_base64(const char* text, std::string* bytes)
{
    bytes->clear();
    uint32 chunk = 0;
    int bits = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c == '=')
            break;
        if (*c == '\n' || *c == '\r' || *c == ' ')
            continue;
        int value = value_of(*c);
        if (value < 0)
            return false;
        chunk = (chunk << 6) | value;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *bytes += char((chunk >> bits) & 0xFF);
        }
    }
    return true;
}

} // namespace BPrivate
