/*
 * Keeps a file system location as an absolute path with a status. The SetTo() overloads clear the
 * object, turn their argument into a path and hand it to _SetPath(), which alone stores one. The
 * queries hold nothing open and ask the file system afresh each time, so an answer can be outdated
 * as soon as it is given.
 */
#include "Entry.h"

#include "Directory.h"
#include "Path.h"
#include "PathUtils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace BPrivate;

namespace {

// Describes the path itself, without following a final link; mode is written only on success.
bool lstat_mode(const std::string& path, mode_t* mode)
{
    struct stat info;
    if (path.empty() || lstat(path.c_str(), &info) != 0)
        return false;
    *mode = info.st_mode;
    return true;
}

} // namespace

BEntry::BEntry() = default;

BEntry::BEntry(const char* path, bool traverse)
{
    SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
    SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* directory, const char* path, bool traverse)
{
    SetTo(directory, path, traverse);
}

// Copies carry just the path and status, so each can be changed or destroyed independently.
BEntry::BEntry(const BEntry& other) = default;
BEntry& BEntry::operator=(const BEntry& other) = default;
BEntry::~BEntry() = default;

// Works on a local string and stores it only on success. Since the callers have already called
// Unset(), a failure leaves an empty path beside the error.
status_t BEntry::_SetPath(const std::string& path, bool traverse)
{
    std::string absolute;
    status_t status = make_absolute(path.c_str(), std::string(), &absolute);
    // The folder must exist for the location to be one; the leaf need not.
    if (status == B_OK)
        status = normalize_folder(absolute, &absolute);
    mode_t mode;
    // Only a link that is there gets resolved. If lstat() finds nothing, the location is kept as
    // it is, so an entry can name a file yet to be created.
    if (status == B_OK && traverse && lstat_mode(absolute, &mode) && S_ISLNK(mode))
        status = resolve_links(absolute, &absolute);
    if (status != B_OK)
        return fStatus = status;
    fPath = absolute;
    return fStatus = B_OK;
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
    Unset();
    if (path == nullptr || *path == '\0')
        return fStatus = B_BAD_VALUE;
    return _SetPath(path, traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
    Unset();
    if (ref == nullptr)
        return fStatus = B_BAD_VALUE;
    // A folder and name that don't fit in PATH_MAX bytes together make get_path() fail, and that
    // status is kept.
    char buffer[PATH_MAX];
    status_t status = ref->get_path(buffer, sizeof(buffer));
    if (status != B_OK)
        return fStatus = status;
    return _SetPath(buffer, traverse);
}

status_t BEntry::SetTo(const BDirectory* directory, const char* path, bool traverse)
{
    Unset();
    if (directory == nullptr || path == nullptr || *path == '\0')
        return fStatus = B_BAD_VALUE;
    if (directory->InitCheck() != B_OK)
        return fStatus = directory->InitCheck();
    // _Resolve() returns an empty string on failure, which is passed on to be judged there.
    return _SetPath(directory->_Resolve(path), traverse);
}

void BEntry::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

bool BEntry::Exists() const
{
    mode_t mode;
    return fStatus == B_OK && lstat_mode(fPath, &mode);
}

// A link to a file is not a file here, unless traverse replaced it when the entry was set. Devices
// and sockets answer false to this and to the two tests below.
bool BEntry::IsFile() const
{
    mode_t mode;
    return fStatus == B_OK && lstat_mode(fPath, &mode) && S_ISREG(mode);
}

bool BEntry::IsDirectory() const
{
    mode_t mode;
    return fStatus == B_OK && lstat_mode(fPath, &mode) && S_ISDIR(mode);
}

bool BEntry::IsSymLink() const
{
    mode_t mode;
    return fStatus == B_OK && lstat_mode(fPath, &mode) && S_ISLNK(mode);
}

status_t BEntry::GetPath(BPath* path) const
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    return path->SetTo(this);
}

status_t BEntry::GetRef(entry_ref* ref) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    return get_ref_for_path(fPath.c_str(), ref);
}

// The buffer must hold B_FILE_NAME_LENGTH bytes, terminator included, which is why a leaf of
// exactly that length is refused.
status_t BEntry::GetName(char* buffer) const
{
    if (buffer == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    // The root has no leaf, so its name is the slash itself.
    std::string leaf = fPath == "/" ? "/" : leaf_of(fPath);
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    std::memcpy(buffer, leaf.c_str(), leaf.size() + 1);
    return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    // The root is its own parent on disk; failing here lets a loop that climbs through parents
    // come to an end.
    if (fPath == "/")
        return B_ENTRY_NOT_FOUND;
    return parent->SetTo(folder_of(fPath).c_str());
}

status_t BEntry::GetParent(BDirectory* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    if (fPath == "/")
        return B_ENTRY_NOT_FOUND;
    return parent->SetTo(folder_of(fPath).c_str());
}

status_t BEntry::Remove()
{
    if (fStatus != B_OK)
        return fStatus;
    // A link to a folder isn't a directory to IsDirectory(), so it goes to unlink() and its target
    // stays. rmdir() refuses a folder that isn't empty.
    if (IsDirectory())
        return rmdir(fPath.c_str()) == 0 ? B_OK : status_from_errno(errno);
    return unlink(fPath.c_str()) == 0 ? B_OK : status_from_errno(errno);
}

// Compares the stored text without asking the file system, so two hard links to one file differ.
// Unset entries are equal to each other.
bool BEntry::operator==(const BEntry& other) const
{
    return fStatus == other.fStatus && fPath == other.fPath;
}
