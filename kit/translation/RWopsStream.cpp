#include "RWopsStream.h"

#include <SDL.h>

#include <cstdio>

namespace BPrivate {

namespace {

BPositionIO* stream_of(SDL_RWops* context)
{
    return static_cast<BPositionIO*>(context->hidden.unknown.data1);
}

Sint64 stream_size(SDL_RWops* context)
{
    off_t size;
    return stream_of(context)->GetSize(&size) == B_OK ? (Sint64)size : -1;
}

Sint64 stream_seek(SDL_RWops* context, Sint64 offset, int whence)
{
    uint32 mode = whence == RW_SEEK_CUR ? SEEK_CUR : whence == RW_SEEK_END ? SEEK_END : SEEK_SET;
    off_t result = stream_of(context)->Seek((off_t)offset, mode);
    return result < 0 ? -1 : (Sint64)result;
}

size_t stream_read(SDL_RWops* context, void* buffer, size_t size, size_t count)
{
    if (size == 0 || count == 0)
        return 0;
    size_t wanted = size * count;
    size_t total = 0;
    uint8* out = static_cast<uint8*>(buffer);
    while (total < wanted) {
        ssize_t got = stream_of(context)->Read(out + total, wanted - total);
        if (got <= 0)
            break;
        total += (size_t)got;
    }
    return total / size;
}

size_t stream_write(SDL_RWops* context, const void* buffer, size_t size, size_t count)
{
    if (size == 0 || count == 0)
        return 0;
    size_t wanted = size * count;
    size_t total = 0;
    const uint8* in = static_cast<const uint8*>(buffer);
    while (total < wanted) {
        ssize_t put = stream_of(context)->Write(in + total, wanted - total);
        if (put <= 0)
            break;
        total += (size_t)put;
    }
    return total / size;
}

int stream_close(SDL_RWops* context)
{
    SDL_FreeRW(context);
    return 0;
}

} // namespace

SDL_RWops* rwops_for_stream(BPositionIO* stream)
{
    if (stream == nullptr)
        return nullptr;
    SDL_RWops* context = SDL_AllocRW();
    if (context == nullptr)
        return nullptr;
    context->size = stream_size;
    context->seek = stream_seek;
    context->read = stream_read;
    context->write = stream_write;
    context->close = stream_close;
    context->type = SDL_RWOPS_UNKNOWN;
    context->hidden.unknown.data1 = stream;
    return context;
}

} // namespace BPrivate
