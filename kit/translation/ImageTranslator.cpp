#include "ImageTranslator.h"

#include "BitmapCodec.h"
#include "ImageHeader.h"
#include "RWopsStream.h"

#include <TranslatorFormats.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace BPrivate {

namespace {

translation_format make_format(uint32 type, float quality, float capability, const char* mime,
                               const char* name)
{
    translation_format format{};
    format.type = type;
    format.group = B_TRANSLATOR_BITMAP;
    format.quality = quality;
    format.capability = capability;
    std::snprintf(format.MIME, sizeof(format.MIME), "%s", mime);
    std::snprintf(format.name, sizeof(format.name), "%s", name);
    return format;
}

// The whole encoded file, which must not be larger than any sensible image file.
status_t read_encoded(BPositionIO* source, std::vector<uint8>* encoded)
{
    constexpr off_t kMaxEncodedSize = 512 * 1024 * 1024;
    off_t size;
    if (source->GetSize(&size) != B_OK || size <= 0)
        return B_ILLEGAL_DATA;
    if (size > kMaxEncodedSize)
        return B_NOT_ALLOWED;
    encoded->resize((size_t)size);
    ssize_t read = source->ReadAt(0, encoded->data(), encoded->size());
    return read == (ssize_t)size ? B_OK : B_IO_ERROR;
}

} // namespace

const translation_format& bitmap_stream_format()
{
    static const translation_format sFormat =
        make_format(B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/x-be-bitmap", "Bitmap image");
    return sFormat;
}

ImageTranslator::ImageTranslator(const ImageFormat& format, translator_id id)
    : fFormat(format), fID(id)
{
    fName = std::string(format.name) + " translator";
    fInfo = std::string(format.name) + (format.save != nullptr ? ", read and written" : ", read") +
            " through SDL2_image";
    fInputs[0] =
        make_format(format.typeCode, format.quality, format.capability, format.mime, format.name);
    fInputs[1] = bitmap_stream_format();
    fOutputs[0] = bitmap_stream_format();
    fOutputs[1] = fInputs[0];
}

const translation_format* ImageTranslator::Inputs(int32* count) const
{
    *count = 2;
    return fInputs;
}

const translation_format* ImageTranslator::Outputs(int32* count) const
{
    *count = CanWrite() ? 2 : 1;
    return fOutputs;
}

bool ImageTranslator::Recognizes(BPositionIO* source) const
{
    // SDL2_image's JPEG test reads the whole file two bytes at a time and fails for a cut
    // one; the start of the file is enough to call it a JPEG, and decoding judges the rest.
    if (fFormat.typeCode == 'JPEG') {
        uint8 magic[3];
        return source->ReadAt(0, magic, 3) == 3 && magic[0] == 0xFF && magic[1] == 0xD8 &&
               magic[2] == 0xFF;
    }
    if (fFormat.is == nullptr) {
        int64 width, height;
        return read_image_size(fFormat.sdlType, source, &width, &height) == B_OK;
    }
    if (source->Seek(0, SEEK_SET) != 0)
        return false;
    SDL_RWops* context = rwops_for_stream(source);
    if (context == nullptr)
        return false;
    bool recognized = fFormat.is(context) != 0;
    SDL_RWclose(context);
    return recognized;
}

status_t ImageTranslator::Decode(BPositionIO* source, BPositionIO* destination) const
{
    int64 width, height;
    status_t status = read_image_size(fFormat.sdlType, source, &width, &height);
    if (status != B_OK)
        return status;
    if (!image_size_allowed(width, height))
        return B_NOT_ALLOWED;
    if (fFormat.typeCode == 'JPEG' && !jpeg_is_complete(source))
        return B_ILLEGAL_DATA;
    // The decoders read in many small pieces; from memory that costs no system calls.
    std::vector<uint8> encoded;
    status = read_encoded(source, &encoded);
    if (status != B_OK)
        return status;
    SDL_RWops* context = SDL_RWFromConstMem(encoded.data(), (int)encoded.size());
    if (context == nullptr)
        return B_NO_MEMORY;
    SDL_Surface* surface = IMG_LoadTyped_RW(context, 1, fFormat.sdlType);
    if (surface == nullptr)
        return B_ILLEGAL_DATA;
    status = write_surface_as_stream(surface, destination);
    SDL_FreeSurface(surface);
    return status;
}

status_t ImageTranslator::Encode(BPositionIO* source, BPositionIO* destination) const
{
    if (!CanWrite())
        return B_NO_TRANSLATOR;
    SDL_Surface* surface = nullptr;
    BBitmap* bitmap = nullptr;
    status_t status = read_stream_as_surface(source, &bitmap, &surface);
    if (status != B_OK)
        return status;
    SDL_RWops* context = rwops_for_stream(destination);
    status = context == nullptr ? B_NO_MEMORY : B_OK;
    if (status == B_OK && fFormat.save(surface, context) != 0)
        status = B_IO_ERROR;
    if (context != nullptr)
        SDL_RWclose(context);
    free_stream_surface(bitmap, surface);
    return status;
}

} // namespace BPrivate
