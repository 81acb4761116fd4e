#include "File.h"

#include "Directory.h"
#include "Entry.h"
#include "PathUtils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace BPrivate;

namespace {

int open_flags(uint32 mode)
{
    int flags = O_CLOEXEC;
    switch (mode & 0x3) {
    case B_WRITE_ONLY:
        flags |= O_WRONLY;
        break;
    case B_READ_WRITE:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (mode & B_CREATE_FILE)
        flags |= O_CREAT;
    if (mode & B_ERASE_FILE)
        flags |= O_TRUNC;
    if (mode & B_FAIL_IF_EXISTS)
        flags |= O_EXCL | O_CREAT;
    if (mode & B_OPEN_AT_END)
        flags |= O_APPEND;
    return flags;
}

// A count or a position, else a negative status: an errno value that the kit has no code for
// passes through status_from_errno() positive, and would read as a count.
off_t io_result(off_t result)
{
    if (result >= 0)
        return result;
    status_t status = status_from_errno(errno);
    return status < 0 ? status : B_IO_ERROR;
}

} // namespace

BFile::BFile() = default;

BFile::BFile(const char* path, uint32 openMode)
{
    SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
    SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
    SetTo(entry, openMode);
}

BFile::BFile(const BDirectory* directory, const char* path, uint32 openMode)
{
    SetTo(directory, path, openMode);
}

BFile::~BFile() = default;

void BFile::Unset()
{
    BNode::Unset();
    fMode = 0;
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    Unset();
    std::string absolute;
    status_t status = make_absolute(path, std::string(), &absolute);
    if (status != B_OK)
        return _SetStatus(status);
    // Opened without blocking so that a named pipe cannot hang the caller; the flag is
    // cleared again once the node is known to be no folder.
    int fd = open(absolute.c_str(), open_flags(openMode) | O_NONBLOCK, 0666);
    if (fd < 0)
        return _SetStatus(status_from_errno(errno));
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return _SetStatus(B_IS_A_DIRECTORY);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    _SetFd(fd, absolute);
    fMode = openMode;
    return B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    Unset();
    char buffer[PATH_MAX];
    status_t status = ref != nullptr ? ref->get_path(buffer, sizeof(buffer)) : B_BAD_VALUE;
    if (status != B_OK)
        return _SetStatus(status);
    return SetTo(buffer, openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
    Unset();
    if (entry == nullptr)
        return _SetStatus(B_BAD_VALUE);
    if (entry->InitCheck() != B_OK)
        return _SetStatus(entry->InitCheck());
    return SetTo(entry->_Path().c_str(), openMode);
}

status_t BFile::SetTo(const BDirectory* directory, const char* path, uint32 openMode)
{
    Unset();
    if (directory == nullptr || path == nullptr || *path == '\0')
        return _SetStatus(B_BAD_VALUE);
    if (directory->InitCheck() != B_OK)
        return _SetStatus(directory->InitCheck());
    return SetTo(directory->_Resolve(path).c_str(), openMode);
}

bool BFile::IsReadable() const
{
    return InitCheck() == B_OK && (fMode & 0x3) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
    return InitCheck() == B_OK && (fMode & 0x3) != B_READ_ONLY;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
    if (InitCheck() != B_OK)
        return InitCheck();
    return io_result(read(_Fd(), buffer, size));
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (InitCheck() != B_OK)
        return InitCheck();
    return io_result(write(_Fd(), buffer, size));
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
    if (InitCheck() != B_OK)
        return InitCheck();
    if (position < 0)
        return B_BAD_VALUE;
    return io_result(pread(_Fd(), buffer, size, position));
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (InitCheck() != B_OK)
        return InitCheck();
    if (position < 0)
        return B_BAD_VALUE;
    return io_result(pwrite(_Fd(), buffer, size, position));
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
    if (InitCheck() != B_OK)
        return InitCheck();
    return io_result(lseek(_Fd(), position, (int)seekMode));
}

off_t BFile::Position() const
{
    if (InitCheck() != B_OK)
        return InitCheck();
    return io_result(lseek(_Fd(), 0, SEEK_CUR));
}

status_t BFile::GetSize(off_t* size) const
{
    if (size == nullptr)
        return B_BAD_VALUE;
    struct stat info;
    status_t status = GetStat(&info);
    if (status == B_OK)
        *size = info.st_size;
    return status;
}

status_t BFile::SetSize(off_t size)
{
    if (InitCheck() != B_OK)
        return InitCheck();
    if (size < 0)
        return B_BAD_VALUE;
    return ftruncate(_Fd(), size) == 0 ? B_OK : status_from_errno(errno);
}
