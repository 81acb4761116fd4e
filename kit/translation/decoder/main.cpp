// velvane-image-decoder MEMORY-BYTES CPU-SECONDS
// Decodes the image file on its standard input and hands the pixels back on its standard
// output (see DecoderProtocol.h). Started by BImageDecoderProcess, one process per file,
// so that a decoder library that crashes or runs away on a hostile file takes only this
// process down. The limits are set before a byte of the file is read.
#include <Bitmap.h>
#include <DecoderProtocol.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool parse(const char* text, uint64 max, uint64* value)
{
    if (text == nullptr || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed == 0 || parsed > max)
        return false;
    *value = parsed;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    uint64 memory, cpu;
    if (argc != 3 || !parse(argv[1], UINT64_MAX / 4, &memory) || !parse(argv[2], 3600, &cpu))
        return 2;
    if (BPrivate::limit_decoder_process(memory, (uint32)cpu) != B_OK)
        return 3;
    // The file is this process' standard input; reopened through /proc it is a BFile like
    // any other, which the translators read at any offset.
    BBitmap* bitmap = nullptr;
    status_t status =
        BTranslationUtils::GetBitmapFile("/proc/self/fd/0", &bitmap, BTranslatorRoster::Default());
    status_t written = BPrivate::write_decoded(1, status, bitmap);
    delete bitmap;
    return written == B_OK ? 0 : 1;
}
