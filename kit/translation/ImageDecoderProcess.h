#pragma once

#include <SupportDefs.h>

#include <string>

class BBitmap;

// Decodes image files that come from outside (a drop, say) in a short-lived process of
// their own, the program velvane-image-decoder: a decoder that crashes, loops or allocates
// without end takes only that process down. It runs with limits on memory and CPU time, no
// environment, and nothing open but the file, the pipe back and /dev/null. The pixels come
// back over the pipe behind a header whose size is checked against kMaxTranslatorPixels
// before anything is allocated for them.
class BImageDecoderProcess
{
public:
    struct Limits
    {
        uint64 memoryBytes; // address space beyond what the program maps at its start
        uint32 cpuSeconds;
        bigtime_t timeout; // wall-clock, for a decoder that waits rather than computes
    };
    static const Limits kDefaultLimits;

    // The decoder named by VELVANE_IMAGE_DECODER, else the installed one beside the
    // running executable.
    BImageDecoderProcess();
    BImageDecoderProcess(const char* decoderPath, const Limits& limits);

    // B_ENTRY_NOT_FOUND when no decoder program was found.
    status_t InitCheck() const;

    // A new B_RGBA32 bitmap of the image in the regular file at path. Fails as
    // BTranslationUtils::GetBitmapFile does, and with B_TIMED_OUT when the decoder ran out
    // of time, B_ILLEGAL_DATA when it died or handed back something malformed.
    status_t DecodeFile(const char* path, BBitmap** outBitmap) const;

    // The installed decoder beside the running executable: in the folder of helper
    // programs of the installation, or of the build tree.
    static status_t FindDecoder(std::string* path);

private:
    status_t _Decode(int file, BBitmap** outBitmap) const;

    std::string fDecoderPath;
    Limits fLimits;
};
