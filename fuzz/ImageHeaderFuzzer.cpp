// The image header probe that decides, before any decoder runs, whether an image is small
// enough to decode. Every input is tried as every format. A size it accepts is positive,
// and the pixel limit judges any size without overflowing.
#include <ImageHeader.h>
#include <MemoryIO.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kFormats[] = {"PNG", "JPG",  "GIF", "BMP", "TGA",
                                           "TIF", "WEBP", "PNM", "QOI"};
    for (const char* format : kFormats) {
        BMemoryIO source(data, size);
        int64 width = -1, height = -1;
        if (BPrivate::read_image_size(format, &source, &width, &height) != B_OK)
            continue;
        if (width <= 0 || height <= 0)
            abort();
        bool allowed = BPrivate::image_size_allowed(width, height);
        if (allowed && (width > INT32_MAX || height > INT32_MAX))
            abort();
    }
    BMemoryIO source(data, size);
    BPrivate::jpeg_is_complete(&source);
    return 0;
}
