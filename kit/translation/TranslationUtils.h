#pragma once

#include <DataIO.h>

class BBitmap;
class BTranslatorRoster;

// Shortcuts for decoding images.
class BTranslationUtils
{
public:
    // A new B_RGBA32 bitmap decoded from the file at path, or NULL when it is no regular
    // file, cannot be read, is no image the roster's translators know, is damaged or is
    // over kMaxTranslatorPixels. The default roster when roster is NULL.
    static BBitmap* GetBitmapFile(const char* path, BTranslatorRoster* roster = nullptr);
    static BBitmap* GetBitmap(BPositionIO* stream, BTranslatorRoster* roster = nullptr);
    // The same with the reason of a failure.
    static status_t GetBitmapFile(const char* path, BBitmap** outBitmap, BTranslatorRoster* roster);
    static status_t GetBitmap(BPositionIO* stream, BBitmap** outBitmap, BTranslatorRoster* roster);

private:
    BTranslationUtils() = delete;
};
