#include "TranslatorRoster.h"

#include "BitmapCodec.h"
#include "ImageTranslator.h"

#include <Bitmap.h>
#include <BitmapStream.h>
#include <IconUtils.h>
#include <MallocIO.h>
#include <TranslatorFormats.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

using BPrivate::ImageFormat;
using BPrivate::ImageTranslator;

namespace {

int save_png(SDL_Surface* surface, SDL_RWops* destination)
{
    return IMG_SavePNG_RW(surface, destination, 0);
}

int save_jpeg(SDL_Surface* surface, SDL_RWops* destination)
{
    return IMG_SaveJPG_RW(surface, destination, 0, 90);
}

int save_bmp(SDL_Surface* surface, SDL_RWops* destination)
{
    return SDL_SaveBMP_RW(surface, destination, 0);
}

struct FormatEntry
{
    ImageFormat format;
    int initFlag; // the IMG_Init flag the format needs, 0 for the built-in ones
};

// Formats in the order in which they are tried; TGA, which has no magic number, last.
const FormatEntry kFormats[] = {
    {{"PNG", 'PNG ', "image/png", "PNG image", IMG_isPNG, save_png, 0.9f, 0.8f}, IMG_INIT_PNG},
    {{"JPG", 'JPEG', "image/jpeg", "JPEG image", IMG_isJPG, save_jpeg, 0.5f, 0.8f}, IMG_INIT_JPG},
    {{"GIF", 'GIF ', "image/gif", "GIF image", IMG_isGIF, nullptr, 0.5f, 0.6f}, 0},
    {{"BMP", 'BMP ', "image/bmp", "BMP image", IMG_isBMP, save_bmp, 0.8f, 0.8f}, 0},
    {{"TIF", 'TIFF', "image/tiff", "TIFF image", IMG_isTIF, nullptr, 0.7f, 0.6f}, IMG_INIT_TIF},
    {{"WEBP", 'WEBP', "image/webp", "WebP image", IMG_isWEBP, nullptr, 0.6f, 0.6f}, IMG_INIT_WEBP},
    {{"PNM", 'PPM ', "image/x-portable-anymap", "PNM image", IMG_isPNM, nullptr, 0.7f, 0.6f}, 0},
    {{"QOI", 'QOI ', "image/qoi", "QOI image", IMG_isQOI, nullptr, 0.8f, 0.6f}, 0},
    {{"TGA", 'TGA ', "image/x-tga", "TGA image", nullptr, nullptr, 0.7f, 0.6f}, 0},
};

bool is_bitmap_stream(BPositionIO* source)
{
    uint8 magic[4];
    return source->ReadAt(0, magic, 4) == 4 &&
           ((uint32)magic[0] << 24 | (uint32)magic[1] << 16 | (uint32)magic[2] << 8 | magic[3]) ==
               B_TRANSLATOR_BITMAP;
}

void fill_info(translator_info* info, const translation_format& format, translator_id id)
{
    info->type = format.type;
    info->translator = id;
    info->group = format.group;
    info->quality = format.quality;
    info->capability = format.capability;
    std::snprintf(info->name, sizeof(info->name), "%s", format.name);
    std::snprintf(info->MIME, sizeof(info->MIME), "%s", format.MIME);
}

bool hinted(const ImageTranslator& translator, uint32 hintType, const char* hintMIME)
{
    const ImageFormat& format = translator.Format();
    return (hintType != 0 && hintType == format.typeCode) ||
           (hintMIME != nullptr && strcasecmp(hintMIME, format.mime) == 0);
}

// Copies a bitmap stream, checking it on the way.
status_t copy_bitmap_stream(BPositionIO* source, BPositionIO* destination)
{
    BBitmap* bitmap = nullptr;
    status_t status = BPrivate::read_stream_as_bitmap(source, &bitmap);
    if (status != B_OK)
        return status;
    BBitmapStream stream(bitmap);
    std::vector<uint8> chunk(64 * 1024);
    for (off_t at = 0; at < stream.Size();) {
        ssize_t got = stream.ReadAt(at, chunk.data(), chunk.size());
        if (got <= 0 || destination->Write(chunk.data(), (size_t)got) != got)
            return B_IO_ERROR;
        at += got;
    }
    return B_OK;
}

} // namespace

BTranslatorRoster::BTranslatorRoster()
{
    int available = BPrivate::init_sdl_image();
    translator_id next = 1;
    for (const FormatEntry& entry : kFormats) {
        if (entry.initFlag != 0 && (available & entry.initFlag) == 0)
            continue;
        fTranslators.push_back(std::make_unique<ImageTranslator>(entry.format, next++));
    }
}

BTranslatorRoster::~BTranslatorRoster() = default;

BTranslatorRoster* BTranslatorRoster::Default()
{
    static BTranslatorRoster* sDefault = new BTranslatorRoster;
    return sDefault;
}

const ImageTranslator* BTranslatorRoster::_Find(translator_id id) const
{
    for (const auto& translator : fTranslators) {
        if (translator->ID() == id)
            return translator.get();
    }
    return nullptr;
}

const ImageTranslator* BTranslatorRoster::_Writer(uint32 type) const
{
    for (const auto& translator : fTranslators) {
        if (translator->CanWrite() && translator->Format().typeCode == type)
            return translator.get();
    }
    return nullptr;
}

status_t BTranslatorRoster::GetAllTranslators(translator_id** outList, int32* outCount) const
{
    if (outList == nullptr || outCount == nullptr)
        return B_BAD_VALUE;
    *outList = new (std::nothrow) translator_id[fTranslators.size() + 1];
    if (*outList == nullptr)
        return B_NO_MEMORY;
    for (size_t i = 0; i < fTranslators.size(); i++)
        (*outList)[i] = fTranslators[i]->ID();
    *outCount = (int32)fTranslators.size();
    return B_OK;
}

status_t BTranslatorRoster::GetTranslatorInfo(translator_id id, const char** outName,
                                              const char** outInfo, int32* outVersion) const
{
    const ImageTranslator* translator = _Find(id);
    if (translator == nullptr)
        return B_NO_TRANSLATOR;
    if (outName != nullptr)
        *outName = translator->Name();
    if (outInfo != nullptr)
        *outInfo = translator->Info();
    if (outVersion != nullptr)
        *outVersion = 100;
    return B_OK;
}

status_t BTranslatorRoster::GetInputFormats(translator_id id, const translation_format** outFormats,
                                            int32* outCount) const
{
    const ImageTranslator* translator = _Find(id);
    if (outFormats == nullptr || outCount == nullptr)
        return B_BAD_VALUE;
    if (translator == nullptr)
        return B_NO_TRANSLATOR;
    *outFormats = translator->Inputs(outCount);
    return B_OK;
}

status_t BTranslatorRoster::GetOutputFormats(translator_id id,
                                             const translation_format** outFormats,
                                             int32* outCount) const
{
    const ImageTranslator* translator = _Find(id);
    if (outFormats == nullptr || outCount == nullptr)
        return B_BAD_VALUE;
    if (translator == nullptr)
        return B_NO_TRANSLATOR;
    *outFormats = translator->Outputs(outCount);
    return B_OK;
}

status_t BTranslatorRoster::Identify(BPositionIO* source, BMessage* ioExtension,
                                     translator_info* info, uint32 hintType, const char* hintMIME,
                                     uint32 wantType) const
{
    if (source == nullptr || info == nullptr)
        return B_BAD_VALUE;
    status_t status = _Identify(source, info, hintType, hintMIME, wantType);
    source->Seek(0, SEEK_SET);
    return status;
}

status_t BTranslatorRoster::_Identify(BPositionIO* source, translator_info* info, uint32 hintType,
                                      const char* hintMIME, uint32 wantType) const
{
    bool wantsBits = wantType == 0 || wantType == B_TRANSLATOR_BITMAP;
    if (is_bitmap_stream(source)) {
        const ImageTranslator* writer = wantsBits ? nullptr : _Writer(wantType);
        if (!wantsBits && writer == nullptr)
            return B_NO_TRANSLATOR;
        if (writer == nullptr && fTranslators.empty())
            return B_NO_TRANSLATOR;
        const ImageTranslator* chosen = writer != nullptr ? writer : fTranslators[0].get();
        fill_info(info, BPrivate::bitmap_stream_format(), chosen->ID());
        return B_OK;
    }
    if (!wantsBits && _Writer(wantType) == nullptr)
        return B_NO_TRANSLATOR;
    // The hinted format is tried first, then all in order.
    for (int pass = 0; pass < 2; pass++) {
        for (const auto& translator : fTranslators) {
            if ((pass == 0) != hinted(*translator, hintType, hintMIME))
                continue;
            if (translator->Recognizes(source)) {
                fill_info(info, translator->OwnFormat(), translator->ID());
                return B_OK;
            }
        }
    }
    return B_NO_TRANSLATOR;
}

status_t BTranslatorRoster::Translate(BPositionIO* source, const translator_info* info,
                                      BMessage* ioExtension, BPositionIO* destination,
                                      uint32 wantOutType, uint32 hintType,
                                      const char* hintMIME) const
{
    if (source == nullptr || destination == nullptr)
        return B_BAD_VALUE;
    translator_info found;
    if (info == nullptr) {
        status_t status = Identify(source, ioExtension, &found, hintType, hintMIME, wantOutType);
        if (status != B_OK)
            return status;
        info = &found;
    }
    const ImageTranslator* translator = _Find(info->translator);
    if (translator == nullptr)
        return B_NO_TRANSLATOR;
    uint32 want = wantOutType == 0 ? B_TRANSLATOR_BITMAP : wantOutType;
    status_t status = _Translate(*translator, info->type, source, destination, want);
    source->Seek(0, SEEK_SET);
    return status;
}

status_t BTranslatorRoster::Translate(translator_id id, BPositionIO* source, BMessage* ioExtension,
                                      BPositionIO* destination, uint32 wantOutType) const
{
    const ImageTranslator* translator = _Find(id);
    if (source == nullptr || destination == nullptr)
        return B_BAD_VALUE;
    if (translator == nullptr)
        return B_NO_TRANSLATOR;
    uint32 type = is_bitmap_stream(source) ? B_TRANSLATOR_BITMAP : translator->Format().typeCode;
    if (type != B_TRANSLATOR_BITMAP && !translator->Recognizes(source))
        return B_NO_TRANSLATOR;
    uint32 want = wantOutType == 0 ? B_TRANSLATOR_BITMAP : wantOutType;
    status_t status = _Translate(*translator, type, source, destination, want);
    source->Seek(0, SEEK_SET);
    return status;
}

status_t BTranslatorRoster::_Translate(const ImageTranslator& translator, uint32 sourceType,
                                       BPositionIO* source, BPositionIO* destination,
                                       uint32 want) const
{
    if (sourceType == B_TRANSLATOR_BITMAP) {
        if (want == B_TRANSLATOR_BITMAP)
            return copy_bitmap_stream(source, destination);
        const ImageTranslator* writer = _Writer(want);
        return writer != nullptr ? writer->Encode(source, destination) : B_NO_TRANSLATOR;
    }
    if (sourceType != translator.Format().typeCode)
        return B_NO_TRANSLATOR;
    if (want == B_TRANSLATOR_BITMAP)
        return translator.Decode(source, destination);
    const ImageTranslator* writer = _Writer(want);
    if (writer == nullptr)
        return B_NO_TRANSLATOR;
    // From one file format to another by way of the bitmap stream format.
    BMallocIO bits;
    status_t status = translator.Decode(source, &bits);
    return status == B_OK ? writer->Encode(&bits, destination) : status;
}
