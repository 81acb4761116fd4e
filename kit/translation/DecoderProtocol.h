#pragma once

#include <SupportDefs.h>

class BBitmap;

// Between an image decoder process and the process that started it. The decoder reads the
// file on its standard input and writes to its standard output one header, then, when the
// header's status is B_OK, height rows of width * 4 bytes of B_RGBA32 pixels.
namespace BPrivate {

struct DecodedHeader
{
    uint32 magic; // kDecodedMagic
    int32 status;
    uint32 width;
    uint32 height;
};

constexpr uint32 kDecodedMagic = 'VdIm';

// Limits the calling process before it reads anything it was given: address space to what
// it has mapped now plus memoryBytes (so that a sanitizer's reserved shadow, already
// mapped, does not count), CPU time to cpuSeconds (SIGXCPU, then SIGKILL a second later),
// no core files, no files written, and death with its parent.
status_t limit_decoder_process(uint64 memoryBytes, uint32 cpuSeconds);

// Writes the header and, when status is B_OK, the bitmap's rows (B_RGBA32) to fd.
status_t write_decoded(int fd, status_t status, const BBitmap* bitmap);

} // namespace BPrivate
