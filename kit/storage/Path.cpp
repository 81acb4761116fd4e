/*
 * Turns a name, an entry_ref or a BEntry into an absolute path string, with a status that says
 * whether the string counts. The name form cleans its input with make_absolute and, when needed,
 * normalize_folder; the entry_ref form fetches a name and goes on along the same route, while the
 * BEntry form takes over the entry's path as it stands. Each SetTo begins with Unset, so a failure
 * leaves an empty string and its error code.
 */
#include "Path.h"

#include "Entry.h"
#include "PathUtils.h"

#include <climits>
#include <cstring>

using namespace BPrivate;

BPath::BPath() = default;

BPath::BPath(const char* path, const char* leaf, bool normalize)
{
    SetTo(path, leaf, normalize);
}

BPath::BPath(const entry_ref* ref)
{
    SetTo(ref);
}

BPath::BPath(const BEntry* entry)
{
    SetTo(entry);
}

BPath::BPath(const BPath& other) = default;
BPath& BPath::operator=(const BPath& other) = default;
BPath::~BPath() = default;

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
    Unset();
    if (path == nullptr)
        return fStatus = B_BAD_VALUE;
    if (leaf != nullptr && leaf[0] == '/')
        return fStatus = B_BAD_VALUE;
    std::string whole = path;
    if (leaf != nullptr && *leaf != '\0')
        whole += std::string("/") + leaf;

    std::string absolute;
    bool dotDot = false;
    status_t status = make_absolute(whole.c_str(), std::string(), &absolute, &dotDot);
    // A ".." forces normalising, since the folder before it may be a symbolic link whose real
    // parent only the file system knows. The folder part must then exist.
    if (status == B_OK && (normalize || dotDot))
        status = normalize_folder(absolute, &absolute);
    if (status != B_OK)
        return fStatus = status;
    fPath = absolute;
    return fStatus = B_OK;
}

status_t BPath::SetTo(const entry_ref* ref)
{
    Unset();
    if (ref == nullptr)
        return fStatus = B_BAD_VALUE;
    char buffer[PATH_MAX];
    status_t status = ref->get_path(buffer, sizeof(buffer));
    if (status != B_OK)
        return fStatus = status;
    return SetTo(buffer);
}

status_t BPath::SetTo(const BEntry* entry)
{
    Unset();
    if (entry == nullptr)
        return fStatus = B_BAD_VALUE;
    if (entry->InitCheck() != B_OK)
        return fStatus = entry->InitCheck();
    fPath = entry->_Path();
    return fStatus = B_OK;
}

void BPath::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize)
{
    if (fStatus != B_OK)
        return fStatus;
    if (path == nullptr || path[0] == '/')
        return B_BAD_VALUE;
    // Built in a separate object because SetTo clears fPath before it reads its argument. A failed
    // append also leaves this path as it was.
    BPath appended(fPath.c_str(), path, normalize);
    if (appended.InitCheck() != B_OK)
        return appended.InitCheck();
    *this = appended;
    return B_OK;
}

const char* BPath::Path() const
{
    return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
    if (fStatus != B_OK)
        return nullptr;
    // In "/boot/home" the last slash is at 5, so the result points at "home"; for "/" it points at
    // the closing NUL.
    return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    if (fPath == "/")
        return B_ENTRY_NOT_FOUND;
    return parent->SetTo(folder_of(fPath).c_str());
}

bool BPath::operator==(const BPath& other) const
{
    return fStatus == other.fStatus && fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
    if (path == nullptr || fStatus != B_OK)
        return path == nullptr && fStatus != B_OK;
    return fPath == path;
}
