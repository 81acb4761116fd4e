#include "TranslationUtils.h"

#include "TranslatorRoster.h"

#include <Bitmap.h>
#include <BitmapStream.h>
#include <File.h>

#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace {

// A decoded image in B_RGBA32, whatever the stream held.
status_t to_rgba32(BBitmap** bitmap)
{
    if ((*bitmap)->ColorSpace() == B_RGBA32)
        return B_OK;
    std::unique_ptr<BBitmap> source(*bitmap);
    auto converted = std::make_unique<BBitmap>(source->Bounds(), B_RGBA32);
    status_t status = converted->InitCheck();
    if (status == B_OK)
        status = converted->ImportBits(source.get());
    *bitmap = status == B_OK ? converted.release() : nullptr;
    return status;
}

} // namespace

status_t BTranslationUtils::GetBitmap(BPositionIO* stream, BBitmap** outBitmap,
                                      BTranslatorRoster* roster)
{
    if (stream == nullptr || outBitmap == nullptr)
        return B_BAD_VALUE;
    *outBitmap = nullptr;
    if (roster == nullptr)
        roster = BTranslatorRoster::Default();
    BBitmapStream bitmapStream;
    status_t status =
        roster->Translate(stream, nullptr, nullptr, &bitmapStream, B_TRANSLATOR_BITMAP);
    BBitmap* bitmap = nullptr;
    if (status == B_OK)
        status = bitmapStream.DetachBitmap(&bitmap);
    if (status == B_OK)
        status = to_rgba32(&bitmap);
    *outBitmap = status == B_OK ? bitmap : nullptr;
    return status;
}

status_t BTranslationUtils::GetBitmapFile(const char* path, BBitmap** outBitmap,
                                          BTranslatorRoster* roster)
{
    if (path == nullptr || outBitmap == nullptr)
        return B_BAD_VALUE;
    *outBitmap = nullptr;
    // Only regular files (links followed): a folder, device or pipe is no image.
    struct stat info;
    if (stat(path, &info) != 0)
        return status_from_errno(errno);
    if (S_ISDIR(info.st_mode))
        return B_IS_A_DIRECTORY;
    if (!S_ISREG(info.st_mode))
        return B_BAD_TYPE;
    BFile file(path, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return file.InitCheck();
    return GetBitmap(&file, outBitmap, roster);
}

BBitmap* BTranslationUtils::GetBitmapFile(const char* path, BTranslatorRoster* roster)
{
    BBitmap* bitmap = nullptr;
    GetBitmapFile(path, &bitmap, roster);
    return bitmap;
}

BBitmap* BTranslationUtils::GetBitmap(BPositionIO* stream, BTranslatorRoster* roster)
{
    BBitmap* bitmap = nullptr;
    GetBitmap(stream, &bitmap, roster);
    return bitmap;
}
