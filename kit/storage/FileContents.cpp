#include "FileContents.h"

#include <Errors.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

namespace {

// Up to limit bytes, or all there is; a file may grow while it is read.
status_t read_up_to(int fd, size_t limit, std::string* text)
{
    char buffer[64 * 1024];
    while (text->size() < limit) {
        ssize_t got = read(fd, buffer, std::min(sizeof(buffer), limit - text->size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return status_from_errno(errno);
        if (got == 0)
            break;
        text->append(buffer, size_t(got));
    }
    return B_OK;
}

status_t refuse(status_t status, const char* why, std::string* reason)
{
    *reason = why;
    return status;
}

} // namespace

status_t read_file_contents(const char* path, size_t maxSize, std::string* contents,
                            std::string* reason)
{
    // O_NOCTTY: a terminal in the file's place must not become the process' own.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        status_t status = status_from_errno(errno);
        return refuse(status, status == B_ENTRY_NOT_FOUND ? "there is none" : strerror(errno),
                      reason);
    }
    struct stat info;
    status_t status = B_OK;
    std::string text;
    if (fstat(fd, &info) != 0)
        status = refuse(status_from_errno(errno), strerror(errno), reason);
    else if (!S_ISREG(info.st_mode))
        status = refuse(B_BAD_TYPE, "it is not a regular file", reason);
    else if (uintmax_t(info.st_size) > maxSize)
        status = refuse(B_BAD_DATA, "it is larger than any such file", reason);
    else if ((status = read_up_to(fd, maxSize + 1, &text)) != B_OK)
        *reason = "it cannot be read";
    else if (text.size() > maxSize)
        status = refuse(B_BAD_DATA, "it is larger than any such file", reason);
    close(fd);
    if (status == B_OK)
        *contents = std::move(text);
    return status;
}

} // namespace BPrivate
