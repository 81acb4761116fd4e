#include "AtomicFileWriter.h"

#include <Errors.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace BPrivate {

namespace {

const char kMarker[] = ".tmp-";
constexpr size_t kRandomLetters = 6;
// Room for the marker, a process number and the letters within a file name's 255 bytes.
constexpr size_t kMaxLeafInName = 200;
constexpr int kMaxLinks = 40;
// A writer keeps its temporary for milliseconds; these leave it far more.
constexpr time_t kQuietSeconds = 10;
constexpr time_t kAbandonedSeconds = 60 * 60;

std::string random_letters()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
    std::string letters;
    for (size_t i = 0; i < kRandomLetters; i++)
        letters += kLetters[pick(generator)];
    return letters;
}

// The file that path leads to: path itself, or with follow the end of its chain of links
// (which need not exist yet: a dangling link is a place to create the file).
status_t resolve_target(const std::string& path, bool follow, fs::path* target)
{
    fs::path current = path;
    for (int hops = 0; follow; hops++) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        if (hops == kMaxLinks)
            return B_LINK_LIMIT;
        std::error_code error;
        fs::path destination = fs::read_symlink(current, error);
        if (error)
            return status_from_errno(error.value());
        current = destination.is_absolute() ? destination : current.parent_path() / destination;
    }
    *target = current;
    return B_OK;
}

// A failure as a read or write returns it: negative, though an errno value that the kit has no
// code for passes through status_from_errno() positive.
ssize_t io_failure(status_t status)
{
    return status < 0 ? status : B_IO_ERROR;
}

bool is_alive(pid_t process)
{
    // EPERM: it exists, under another user.
    return process > 0 && (kill(process, 0) == 0 || errno != ESRCH);
}

bool is_stale(int folder, const char* name, pid_t writer)
{
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    time_t age = time(NULL) - info.st_mtime;
    return age >= kAbandonedSeconds || (age >= kQuietSeconds && !is_alive(writer));
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const char* path, uint32 flags)
{
    SetTo(path, flags);
}

AtomicFileWriter::~AtomicFileWriter()
{
    Cancel();
}

status_t AtomicFileWriter::SetTo(const char* path, uint32 flags)
{
    Cancel();
    fStatus = B_OK;
    fPosition = 0;
    fs::path target;
    if (path == NULL || path[0] == '\0')
        return _Fail(B_BAD_VALUE);
    status_t status = resolve_target(path, (flags & kFollowLink) != 0, &target);
    if (status != B_OK)
        return _Fail(status);
    fPath = target.string();
    fLeaf = target.filename().string();
    if (fLeaf.empty() || fLeaf == "." || fLeaf == "..")
        return _Fail(B_BAD_VALUE);
    fs::path folder = target.parent_path();
    fFolder = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fFolder < 0)
        return _Fail(status_from_errno(errno));

    struct stat replaced;
    bool replacing = fstatat(fFolder, fLeaf.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISREG(replaced.st_mode);
    std::string prefix =
        "." + fLeaf.substr(0, kMaxLeafInName) + kMarker + std::to_string(getpid()) + "-";
    for (int attempt = 0; fFd < 0 && attempt < 100; attempt++) {
        std::string name = prefix + random_letters();
        // Private at first when it replaces a file: whoever opened it meanwhile at wider
        // permissions would go on reading what the replaced file's own keep from them.
        fFd = openat(fFolder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     replacing ? 0600 : 0666);
        if (fFd >= 0)
            fTemporary = name;
        else if (errno != EEXIST)
            return _Fail(status_from_errno(errno));
    }
    if (fFd < 0)
        return _Fail(B_FILE_EXISTS);
    if (replacing && fchmod(fFd, replaced.st_mode & 0777) != 0)
        return _Fail(status_from_errno(errno));
    return B_OK;
}

ssize_t AtomicFileWriter::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fFd < 0)
        return B_NO_INIT;
    ssize_t result = pread(fFd, buffer, size, position);
    return result < 0 ? io_failure(status_from_errno(errno)) : result;
}

ssize_t AtomicFileWriter::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return io_failure(fStatus);
    const char* data = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t written = pwrite(fFd, data + done, size - done, position + off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return io_failure(_Fail(written < 0 ? status_from_errno(errno) : B_DEVICE_FULL));
        done += size_t(written);
    }
    return ssize_t(done);
}

off_t AtomicFileWriter::Seek(off_t position, uint32 seekMode)
{
    off_t size = 0;
    if (seekMode == SEEK_CUR)
        position += fPosition;
    else if (seekMode == SEEK_END && GetSize(&size) == B_OK)
        position += size;
    else if (seekMode != SEEK_SET)
        return B_BAD_VALUE;
    if (position < 0)
        return B_BAD_VALUE;
    fPosition = position;
    return fPosition;
}

status_t AtomicFileWriter::SetSize(off_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    return ftruncate(fFd, size) == 0 ? B_OK : _Fail(status_from_errno(errno));
}

status_t AtomicFileWriter::GetSize(off_t* size) const
{
    struct stat info;
    if (fFd < 0)
        return B_NO_INIT;
    if (fstat(fFd, &info) != 0)
        return status_from_errno(errno);
    *size = info.st_size;
    return B_OK;
}

status_t AtomicFileWriter::Commit()
{
    if (fStatus != B_OK) {
        Cancel();
        return fStatus;
    }
    if (fsync(fFd) != 0)
        return _Fail(status_from_errno(errno));
    int fd = fFd;
    fFd = -1;
    if (close(fd) != 0)
        return _Fail(status_from_errno(errno));
    if (renameat(fFolder, fTemporary.c_str(), fFolder, fLeaf.c_str()) != 0)
        return _Fail(status_from_errno(errno));
    fTemporary.clear();
    // Some file systems cannot sync a folder (EINVAL); the rename stands there all the same.
    status_t status = B_OK;
    if (fsync(fFolder) != 0 && errno != EINVAL)
        status = status_from_errno(errno);
    _Close();
    fStatus = status == B_OK ? B_NO_INIT : status;
    return status;
}

void AtomicFileWriter::Cancel()
{
    if (fStatus == B_OK)
        fStatus = B_NO_INIT;
    if (fFolder >= 0 && !fTemporary.empty())
        unlinkat(fFolder, fTemporary.c_str(), 0);
    fTemporary.clear();
    _Close();
}

status_t AtomicFileWriter::WriteFile(const char* path, const void* data, size_t size, uint32 flags)
{
    AtomicFileWriter writer(path, flags);
    if (writer.InitCheck() == B_OK)
        writer.WriteAt(0, data, size);
    return writer.Commit();
}

bool AtomicFileWriter::IsTemporaryName(const char* name, pid_t* writer)
{
    std::string text = name != NULL ? name : "";
    size_t marker = text.rfind(kMarker);
    if (text.size() < 2 || text[0] != '.' || marker == std::string::npos || marker < 2)
        return false;
    size_t digits = marker + strlen(kMarker);
    size_t dash = text.find('-', digits);
    if (dash == std::string::npos || dash == digits || dash - digits > 9 ||
        text.size() != dash + 1 + kRandomLetters)
        return false;
    pid_t process = 0;
    for (size_t i = digits; i < dash; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        process = process * 10 + (text[i] - '0');
    }
    for (size_t i = dash + 1; i < text.size(); i++) {
        if (!isalnum(static_cast<unsigned char>(text[i])))
            return false;
    }
    *writer = process;
    return process > 0;
}

int32 AtomicFileWriter::RemoveStaleTemporaries(const char* folder,
                                               bool (*isTemporary)(const char* name, pid_t* writer))
{
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* listing = fdopendir(fd);
    if (listing == NULL) {
        close(fd);
        return 0;
    }
    int32 removed = 0;
    while (struct dirent* entry = readdir(listing)) {
        pid_t writer = 0;
        if (isTemporary(entry->d_name, &writer) && is_stale(fd, entry->d_name, writer) &&
            unlinkat(fd, entry->d_name, 0) == 0)
            removed++;
    }
    closedir(listing);
    return removed;
}

status_t AtomicFileWriter::_Fail(status_t status)
{
    if (fStatus == B_OK)
        fStatus = status;
    Cancel();
    return fStatus;
}

void AtomicFileWriter::_Close()
{
    if (fFd >= 0)
        close(fFd);
    if (fFolder >= 0)
        close(fFolder);
    fFd = -1;
    fFolder = -1;
}

} // namespace BPrivate
