#include "DecoderProtocol.h"

#include <Bitmap.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace BPrivate {

namespace {

// The address space mapped now, from /proc/self/status (VmSize, in KiB).
bool mapped_bytes(uint64* bytes)
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof(line), status) != nullptr) {
        unsigned long long kib;
        if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1) {
            *bytes = (uint64)kib * 1024;
            found = true;
        }
    }
    std::fclose(status);
    return found;
}

bool set_limit(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit limit = {soft, hard};
    return setrlimit(resource, &limit) == 0;
}

status_t write_all(int fd, const void* data, size_t size)
{
    const uint8* at = static_cast<const uint8*>(data);
    while (size > 0) {
        ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return B_IO_ERROR;
        at += written;
        size -= (size_t)written;
    }
    return B_OK;
}

} // namespace

status_t limit_decoder_process(uint64 memoryBytes, uint32 cpuSeconds)
{
    uint64 mapped;
    if (!mapped_bytes(&mapped))
        return B_ERROR;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return B_ERROR;
    // The parent may have gone before the death signal was asked for.
    if (getppid() == 1)
        return B_ERROR;
    if (!set_limit(RLIMIT_AS, mapped + memoryBytes, mapped + memoryBytes) ||
        !set_limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1) || !set_limit(RLIMIT_CORE, 0, 0) ||
        !set_limit(RLIMIT_FSIZE, 0, 0))
        return B_ERROR;
    return B_OK;
}

status_t write_decoded(int fd, status_t status, const BBitmap* bitmap)
{
    DecodedHeader header{kDecodedMagic, status, 0, 0};
    bool withPixels = status == B_OK && bitmap != nullptr && bitmap->ColorSpace() == B_RGBA32;
    if (status == B_OK && !withPixels)
        header.status = B_ILLEGAL_DATA;
    if (withPixels) {
        header.width = (uint32)bitmap->PixelWidth();
        header.height = (uint32)bitmap->PixelHeight();
    }
    status_t written = write_all(fd, &header, sizeof(header));
    if (written != B_OK || !withPixels)
        return written;
    const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
    size_t rowBytes = (size_t)header.width * 4;
    if ((size_t)bitmap->BytesPerRow() == rowBytes)
        return write_all(fd, bits, rowBytes * header.height);
    for (uint32 y = 0; y < header.height; y++) {
        written = write_all(fd, bits + (size_t)y * bitmap->BytesPerRow(), rowBytes);
        if (written != B_OK)
            return written;
    }
    return B_OK;
}

} // namespace BPrivate
