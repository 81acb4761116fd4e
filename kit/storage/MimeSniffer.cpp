#include "MimeSniffer.h"

#include <magic.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

namespace {

// One libmagic cookie for the process, loaded on first use. Cookies are not thread-safe,
// so every use holds the lock.
class Sniffer
{
public:
    Sniffer()
    {
        fCookie = magic_open(MAGIC_MIME_TYPE | MAGIC_SYMLINK | MAGIC_ERROR);
        if (fCookie != nullptr && magic_load(fCookie, nullptr) != 0) {
            magic_close(fCookie);
            fCookie = nullptr;
        }
    }
    ~Sniffer()
    {
        if (fCookie != nullptr)
            magic_close(fCookie);
    }

    template <typename Call> status_t Run(Call call, std::string* type)
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fCookie == nullptr)
            return B_UNSUPPORTED;
        const char* result = call(fCookie);
        if (result == nullptr)
            return B_ERROR;
        *type = result;
        return B_OK;
    }

    static Sniffer& Get()
    {
        static Sniffer sniffer;
        return sniffer;
    }

private:
    magic_t fCookie = nullptr;
    std::mutex fLock;
};

struct NameRule
{
    const char* extension;
    const char* type;
};

const NameRule kNameRules[] = {
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"tga", "image/x-tga"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"webp", "image/webp"},
    {"qoi", "image/qoi"},
    {"ppm", "image/x-portable-pixmap"},
    {"pgm", "image/x-portable-graymap"},
    {"pbm", "image/x-portable-bitmap"},
    {"txt", "text/plain"},
    {"html", "text/html"},
    {"mid", "audio/midi"},
};

} // namespace

status_t sniff_file(const char* path, std::string* type)
{
    // libmagic reports unreadable files as a type of its own; they are errors here.
    if (access(path, R_OK) != 0)
        return status_from_errno(errno);
    return Sniffer::Get().Run([path](magic_t cookie) { return magic_file(cookie, path); }, type);
}

status_t sniff_buffer(const void* buffer, size_t length, std::string* type)
{
    return Sniffer::Get().Run(
        [buffer, length](magic_t cookie) { return magic_buffer(cookie, buffer, length); }, type);
}

status_t guess_from_name(const char* path, std::string* type)
{
    const char* slash = std::strrchr(path, '/');
    const char* leaf = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strrchr(leaf, '.');
    *type = "application/octet-stream";
    if (dot == nullptr)
        return B_OK;
    for (const NameRule& rule : kNameRules) {
        if (strcasecmp(dot + 1, rule.extension) == 0) {
            *type = rule.type;
            break;
        }
    }
    return B_OK;
}

} // namespace BPrivate
