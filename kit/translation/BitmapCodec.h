#pragma once

#include <DataIO.h>

class BBitmap;
struct SDL_Surface;

// Between SDL surfaces and the bitmap stream format.
namespace BPrivate {

// Writes the surface as a B_RGBA32 bitmap stream.
status_t write_surface_as_stream(SDL_Surface* surface, BPositionIO* destination);

// Reads a bitmap stream (from its start) into a bitmap and a surface over its pixels; the
// caller frees both with free_stream_surface. B_ILLEGAL_DATA for a damaged stream.
status_t read_stream_as_surface(BPositionIO* source, BBitmap** bitmap, SDL_Surface** surface);
void free_stream_surface(BBitmap* bitmap, SDL_Surface* surface);

// Reads a bitmap stream (from its start) into a new bitmap of the colour space it has.
status_t read_stream_as_bitmap(BPositionIO* source, BBitmap** bitmap);

} // namespace BPrivate
