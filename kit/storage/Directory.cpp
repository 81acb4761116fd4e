/*
 * Binds an object to an open folder and finds, tests or creates entries relative to it. The
 * SetTo() overloads for a ref and an entry reduce their argument to a path and end in the one for
 * a path, which opens the descriptor. The operations go through _Resolve() or BEntry and BFile,
 * using the stored absolute path rather than the descriptor.
 */
#include "Directory.h"

#include "Entry.h"
#include "File.h"
#include "PathUtils.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace BPrivate;

namespace {

// Anything that is neither a link nor a folder counts as a file, devices and sockets included.
int32 flavor_of(mode_t mode)
{
    if (S_ISLNK(mode))
        return B_SYMLINK_NODE;
    if (S_ISDIR(mode))
        return B_DIRECTORY_NODE;
    return B_FILE_NODE;
}

} // namespace

BDirectory::BDirectory() = default;

BDirectory::BDirectory(const char* path)
{
    SetTo(path);
}

BDirectory::BDirectory(const entry_ref* ref)
{
    SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry)
{
    SetTo(entry);
}

BDirectory::~BDirectory() = default;

status_t BDirectory::SetTo(const char* path)
{
    Unset();
    std::string absolute;
    status_t status = make_absolute(path, std::string(), &absolute);
    // Links are resolved before opening, so the path kept is the real folder's. Contains() relies
    // on this when it compares paths as text.
    if (status == B_OK)
        status = resolve_links(absolute, &absolute);
    if (status != B_OK)
        return _SetStatus(status);
    // O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor
    // out of programs started later.
    int fd = open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return _SetStatus(status_from_errno(errno));
    return _SetFd(fd, absolute);
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
    Unset();
    char buffer[PATH_MAX];
    status_t status = ref != nullptr ? ref->get_path(buffer, sizeof(buffer)) : B_BAD_VALUE;
    if (status != B_OK)
        return _SetStatus(status);
    return SetTo(buffer);
}

status_t BDirectory::SetTo(const BEntry* entry)
{
    Unset();
    if (entry == nullptr)
        return _SetStatus(B_BAD_VALUE);
    if (entry->InitCheck() != B_OK)
        return _SetStatus(entry->InitCheck());
    return SetTo(entry->_Path().c_str());
}

// Failure shows only as an empty string, so callers must test for it or pass it on to something
// that refuses an empty path.
std::string BDirectory::_Resolve(const char* path) const
{
    std::string absolute;
    if (InitCheck() != B_OK || make_absolute(path, _Path(), &absolute) != B_OK)
        return std::string();
    return absolute;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
    if (InitCheck() != B_OK || path == nullptr)
        return false;
    // If the path can't be resolved, the entry is given an empty one, stays invalid, and the other
    // overload answers false.
    BEntry entry(_Resolve(path).c_str());
    return Contains(&entry, nodeFlags);
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
    if (InitCheck() != B_OK || entry == nullptr || entry->InitCheck() != B_OK)
        return false;
    struct stat info;
    // lstat() judges a link as a link, not as what it names. An entry that doesn't exist isn't
    // contained.
    if (lstat(entry->_Path().c_str(), &info) != 0 || (flavor_of(info.st_mode) & nodeFlags) == 0)
        return false;
    const std::string& folder = _Path();
    const std::string& path = entry->_Path();
    // The slash stops a sibling from matching: for "/a/b" the prefix is "/a/b/", which fits
    // "/a/b/c" but not "/a/bc". The root already ends in one. The longer size required below
    // leaves out the folder itself.
    std::string prefix = folder == "/" ? folder : folder + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
    if (path == nullptr || entry == nullptr)
        return B_BAD_VALUE;
    if (InitCheck() != B_OK)
        return InitCheck();
    status_t status = entry->SetTo(this, path, traverse);
    // BEntry accepts a location with nothing there, so existence is checked separately, and a miss
    // leaves the entry unset.
    if (status == B_OK && !entry->Exists()) {
        entry->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    return status;
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (InitCheck() != B_OK)
        return InitCheck();
    return entry->SetTo(_Path().c_str());
}

bool BDirectory::IsRootDirectory() const
{
    return InitCheck() == B_OK && _Path() == "/";
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
    if (path == nullptr || file == nullptr)
        return B_BAD_VALUE;
    if (InitCheck() != B_OK)
        return InitCheck();
    // Without failIfExists, a file already at the path loses its contents.
    uint32 mode = B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE;
    if (failIfExists)
        mode |= B_FAIL_IF_EXISTS;
    return file->SetTo(this, path, mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* directory)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (InitCheck() != B_OK)
        return InitCheck();
    std::string absolute = _Resolve(path);
    if (absolute.empty())
        return B_BAD_VALUE;
    // Only the last component is made, so its parent must exist. The process's umask narrows the
    // 0777.
    if (mkdir(absolute.c_str(), 0777) != 0)
        return status_from_errno(errno);
    // If opening fails here, the new folder stays on disk although an error is returned.
    return directory != nullptr ? directory->SetTo(absolute.c_str()) : B_OK;
}
