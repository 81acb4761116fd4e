#include "BitmapCodec.h"

#include "ImageHeader.h"

#include <Bitmap.h>
#include <BitmapStream.h>
#include <TranslatorFormats.h>

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace BPrivate {

namespace {

status_t write_all(BPositionIO* destination, const void* data, size_t size)
{
    ssize_t written = destination->Write(data, size);
    if (written < 0)
        return (status_t)written;
    return (size_t)written == size ? B_OK : B_IO_ERROR;
}

// Copies the surface's rows into the destination as B_RGBA32 (blue, green, red, alpha)
// rows, one row at a time, so that no second full-size image is allocated.
status_t write_rows(SDL_Surface* surface, BPositionIO* destination)
{
    std::vector<uint8> row((size_t)surface->w * 4);
    for (int y = 0; y < surface->h; y++) {
        const uint8* source =
            static_cast<const uint8*>(surface->pixels) + (size_t)y * surface->pitch;
        if (SDL_ConvertPixels(surface->w, 1, surface->format->format, source, surface->pitch,
                              SDL_PIXELFORMAT_BGRA32, row.data(), (int)row.size()) != 0)
            return B_ILLEGAL_DATA;
        status_t status = write_all(destination, row.data(), row.size());
        if (status != B_OK)
            return status;
    }
    return B_OK;
}

// A fresh stream takes the pixels in one conversion straight into its bitmap.
bool convert_into_stream(SDL_Surface* surface, BPositionIO* destination)
{
    BBitmapStream* stream = dynamic_cast<BBitmapStream*>(destination);
    if (stream == nullptr || stream->Position() != (off_t)B_TRANSLATOR_BITMAP_HEADER_SIZE)
        return false;
    BBitmap* bitmap = stream->_Bitmap();
    if (bitmap == nullptr || bitmap->PixelWidth() != surface->w ||
        bitmap->PixelHeight() != surface->h || bitmap->ColorSpace() != B_RGBA32)
        return false;
    if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                          surface->pitch, SDL_PIXELFORMAT_BGRA32, bitmap->Bits(),
                          bitmap->BytesPerRow()) != 0)
        return false;
    stream->Seek(0, SEEK_END);
    return true;
}

status_t write_pixels(SDL_Surface* surface, BPositionIO* destination)
{
    return convert_into_stream(surface, destination) ? B_OK : write_rows(surface, destination);
}

} // namespace

status_t write_surface_as_stream(SDL_Surface* surface, BPositionIO* destination)
{
    if (!image_size_allowed(surface->w, surface->h))
        return B_ILLEGAL_DATA;
    TranslatorBitmap header{};
    header.magic = B_TRANSLATOR_BITMAP;
    header.bounds = BRect(0, 0, surface->w - 1, surface->h - 1);
    header.rowBytes = (uint32)surface->w * 4;
    header.colors = B_RGBA32;
    header.dataSize = header.rowBytes * (uint32)surface->h;
    uint8 bytes[B_TRANSLATOR_BITMAP_HEADER_SIZE];
    translator_bitmap_to_stream(header, bytes);
    status_t status = write_all(destination, bytes, sizeof(bytes));
    if (status != B_OK)
        return status;

    // Indexed surfaces (GIF, paletted PNG) carry a palette and maybe a colour key, which
    // SDL_ConvertPixels does not know; they are converted as a whole.
    if (surface->format->palette == nullptr && !SDL_HasColorKey(surface))
        return write_pixels(surface, destination);
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_BGRA32, 0);
    if (converted == nullptr)
        return B_NO_MEMORY;
    status = write_pixels(converted, destination);
    SDL_FreeSurface(converted);
    return status;
}

status_t read_stream_as_bitmap(BPositionIO* source, BBitmap** bitmap)
{
    uint8 header[B_TRANSLATOR_BITMAP_HEADER_SIZE];
    if (source->ReadAt(0, header, sizeof(header)) != (ssize_t)sizeof(header))
        return B_ILLEGAL_DATA;
    BBitmapStream stream;
    ssize_t written = stream.WriteAt(0, header, sizeof(header));
    if (written == B_NO_MEMORY)
        return B_NO_MEMORY;
    if (written != (ssize_t)sizeof(header))
        return B_ILLEGAL_DATA;
    off_t size = stream.Size();
    std::vector<uint8> chunk(64 * 1024);
    for (off_t at = (off_t)sizeof(header); at < size;) {
        size_t wanted = (size_t)min_c((off_t)chunk.size(), size - at);
        if (source->ReadAt(at, chunk.data(), wanted) != (ssize_t)wanted ||
            stream.WriteAt(at, chunk.data(), wanted) != (ssize_t)wanted)
            return B_ILLEGAL_DATA;
        at += (off_t)wanted;
    }
    return stream.DetachBitmap(bitmap);
}

status_t read_stream_as_surface(BPositionIO* source, BBitmap** bitmap, SDL_Surface** surface)
{
    BBitmap* read = nullptr;
    status_t status = read_stream_as_bitmap(source, &read);
    if (status != B_OK)
        return status;
    std::unique_ptr<BBitmap> pixels(read);
    if (read->ColorSpace() != B_RGBA32 && read->ColorSpace() != B_RGB32) {
        auto converted = std::make_unique<BBitmap>(read->Bounds(), B_RGBA32);
        if (converted->InitCheck() != B_OK || converted->ImportBits(read) != B_OK)
            return B_ILLEGAL_DATA;
        pixels = std::move(converted);
    }
    uint32 format =
        pixels->ColorSpace() == B_RGBA32 ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_RGB888;
    *surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels->Bits(), pixels->PixelWidth(),
                                                  pixels->PixelHeight(), 32, pixels->BytesPerRow(),
                                                  format);
    if (*surface == nullptr)
        return B_NO_MEMORY;
    *bitmap = pixels.release();
    return B_OK;
}

void free_stream_surface(BBitmap* bitmap, SDL_Surface* surface)
{
    SDL_FreeSurface(surface);
    delete bitmap;
}

} // namespace BPrivate
