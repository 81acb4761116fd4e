#pragma once

#include <DataIO.h>
#include <TranslationDefs.h>

#include <memory>
#include <vector>

class BMessage;

namespace BPrivate {
class ImageTranslator;
}

// The installed translators: one per image format that the system's SDL2_image reads.
// Every translator reads its format and the bitmap stream format and writes the bitmap
// stream format; those for PNG, JPEG and BMP also write their own format.
class BTranslatorRoster
{
public:
    BTranslatorRoster();
    virtual ~BTranslatorRoster();

    BTranslatorRoster(const BTranslatorRoster&) = delete;
    BTranslatorRoster& operator=(const BTranslatorRoster&) = delete;

    // The process' roster with every translator, made on first use; never deleted.
    static BTranslatorRoster* Default();

    // A new[] array of ids that the caller delete[]s.
    status_t GetAllTranslators(translator_id** outList, int32* outCount) const;
    status_t GetTranslatorInfo(translator_id id, const char** outName, const char** outInfo,
                               int32* outVersion) const;
    // Arrays owned by the roster.
    status_t GetInputFormats(translator_id id, const translation_format** outFormats,
                             int32* outCount) const;
    status_t GetOutputFormats(translator_id id, const translation_format** outFormats,
                              int32* outCount) const;

    // Finds the translator that reads source best and can write wantType (any when 0).
    // B_NO_TRANSLATOR when none recognises it. The stream is left at its start.
    status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* info,
                      uint32 hintType = 0, const char* hintMIME = nullptr,
                      uint32 wantType = 0) const;

    // Translates source into destination in the format wantOutType (the bitmap stream
    // format when 0), with the translator in info, or the one Identify finds when info is
    // NULL. ioExtension is not used. B_NO_TRANSLATOR when no translator knows the data,
    // B_ILLEGAL_DATA for damaged input, B_NOT_ALLOWED for an image over
    // kMaxTranslatorPixels (refused before its pixels are read). The stream is left at
    // its start.
    status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                       BPositionIO* destination, uint32 wantOutType, uint32 hintType = 0,
                       const char* hintMIME = nullptr) const;
    status_t Translate(translator_id id, BPositionIO* source, BMessage* ioExtension,
                       BPositionIO* destination, uint32 wantOutType) const;

private:
    const BPrivate::ImageTranslator* _Find(translator_id id) const;
    const BPrivate::ImageTranslator* _Writer(uint32 type) const;
    status_t _Identify(BPositionIO* source, translator_info* info, uint32 hintType,
                       const char* hintMIME, uint32 wantType) const;
    status_t _Translate(const BPrivate::ImageTranslator& translator, uint32 sourceType,
                        BPositionIO* source, BPositionIO* destination, uint32 want) const;

    std::vector<std::unique_ptr<BPrivate::ImageTranslator>> fTranslators;
};
