#pragma once

#include <DataIO.h>
#include <TranslationDefs.h>

#include <string>

struct SDL_Surface;
struct SDL_RWops;

namespace BPrivate {

// What one image format is to SDL2_image.
struct ImageFormat
{
    const char* sdlType; // the type name for IMG_LoadTyped_RW
    uint32 typeCode;
    const char* mime;
    const char* name;
    int (*is)(SDL_RWops*);                 // IMG_isXXX, or NULL: judged by the header
    int (*save)(SDL_Surface*, SDL_RWops*); // NULL when the format is only read
    float quality;
    float capability;
};

// One translator: reads its format and the bitmap stream format, writes the bitmap stream
// format and, when it can, its own. Streams are read from their start.
class ImageTranslator
{
public:
    ImageTranslator(const ImageFormat& format, translator_id id);

    translator_id ID() const { return fID; }
    const ImageFormat& Format() const { return fFormat; }
    const char* Name() const { return fName.c_str(); }
    const char* Info() const { return fInfo.c_str(); }
    bool CanWrite() const { return fFormat.save != nullptr; }

    const translation_format* Inputs(int32* count) const;
    const translation_format* Outputs(int32* count) const;
    const translation_format& OwnFormat() const { return fInputs[0]; }

    // True when source starts like a file of this format.
    bool Recognizes(BPositionIO* source) const;
    // Image file -> bitmap stream (B_RGBA32).
    status_t Decode(BPositionIO* source, BPositionIO* destination) const;
    // Bitmap stream -> image file.
    status_t Encode(BPositionIO* source, BPositionIO* destination) const;

private:
    ImageFormat fFormat;
    translator_id fID;
    std::string fName;
    std::string fInfo;
    translation_format fInputs[2];
    translation_format fOutputs[2];
};

// The bitmap stream format as a translation_format.
const translation_format& bitmap_stream_format();

} // namespace BPrivate
