/*
 * Names an entry by its folder's device and inode, its leaf name and the folder's path. Each ref
 * owns its two strings, so copying duplicates them and destruction frees them. get_ref_for_path()
 * splits a path into these parts, and get_path() joins the folder's path and the name again.
 */
#include "EntryRef.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

// The copy comes from strdup() and must be released with free(), not delete. Null stays null.
char* duplicate(const char* string)
{
    return string != nullptr ? strdup(string) : nullptr;
}

// strcmp() can't take null, so a missing string equals only another missing one.
bool same(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

} // namespace

entry_ref::entry_ref() : device(0), directory(0), name(nullptr), directory_path(nullptr) {}

entry_ref::entry_ref(dev_t device, ino_t directory, const char* name)
    : device(device), directory(directory), name(duplicate(name)), directory_path(nullptr)
{
}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(duplicate(other.name)),
      directory_path(duplicate(other.directory_path))
{
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
    // Without this test, assigning a ref to itself would copy and free its own strings for
    // nothing.
    if (this == &other)
        return *this;
    char* newName = duplicate(other.name);
    char* newPath = duplicate(other.directory_path);
    std::free(name);
    std::free(directory_path);
    device = other.device;
    directory = other.directory;
    name = newName;
    directory_path = newPath;
    return *this;
}

entry_ref::~entry_ref()
{
    std::free(name);
    std::free(directory_path);
}

status_t entry_ref::set_name(const char* newName)
{
    // Copying before freeing lets newName point into the current name, and leaves that name in
    // place when memory runs out. Null clears it.
    char* copy = duplicate(newName);
    if (newName != nullptr && copy == nullptr)
        return B_NO_MEMORY;
    std::free(name);
    name = copy;
    return B_OK;
}

status_t entry_ref::set_directory_path(const char* path)
{
    char* copy = duplicate(path);
    if (path != nullptr && copy == nullptr)
        return B_NO_MEMORY;
    std::free(directory_path);
    directory_path = copy;
    return B_OK;
}

status_t entry_ref::get_path(char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return B_BAD_VALUE;
    // A ref made from just device, inode and name has no folder path, so this fails until
    // set_directory_path() is called.
    if (directory_path == nullptr || name == nullptr)
        return B_NO_INIT;
    size_t folderLength = std::strlen(directory_path);
    // Avoids a double slash: "/" and "tmp" give "/tmp", while "/home" and "a" give "/home/a".
    const char* separator = folderLength > 0 && directory_path[folderLength - 1] == '/' ? "" : "/";
    int length = std::snprintf(buffer, size, "%s%s%s", directory_path, separator, name);
    // snprintf() returns the length the full text needs without its terminator. "/tmp" gives 4, so
    // a buffer of 4 is too small and 5 is enough.
    if (length < 0 || static_cast<size_t>(length) >= size)
        return B_NAME_TOO_LONG;
    return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const
{
    return device == other.device && directory == other.directory && same(name, other.name) &&
           same(directory_path, other.directory_path);
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
    if (path == nullptr || ref == nullptr || *path == '\0')
        return B_BAD_VALUE;
    std::string_view whole(path);
    // Trailing slashes would leave an empty leaf: "/a/b//" becomes "/a/b". The size test keeps the
    // root's one slash.
    while (whole.size() > 1 && whole.back() == '/')
        whole.remove_suffix(1);
    size_t slash = whole.rfind('/');
    // These defaults serve a path without a slash: "notes" is the leaf "notes" in the current
    // folder.
    std::string_view folder = ".";
    std::string_view leaf = whole;
    if (whole == "/") {
        folder = "/";
        leaf = ".";
    } else if (slash != std::string_view::npos) {
        // For "/tmp" the slash is at 0, and keeping one character makes the folder "/" instead of
        // empty.
        folder = whole.substr(0, slash == 0 ? 1 : slash);
        leaf = whole.substr(slash + 1);
    }
    // A view into the path has no terminator at its end, so the C calls need real strings.
    const std::string folderPath(folder);
    const std::string leafName(leaf);

    char resolved[PATH_MAX];
    // Only the folder is resolved. The leaf may be missing, and a link there remains a link.
    if (realpath(folderPath.c_str(), resolved) == nullptr)
        return B_ENTRY_NOT_FOUND;
    struct stat info;
    if (stat(resolved, &info) != 0)
        return B_ENTRY_NOT_FOUND;
    if (!S_ISDIR(info.st_mode))
        return B_NOT_A_DIRECTORY;

    // Built aside, so the failures up to here leave the caller's ref unchanged.
    entry_ref result(info.st_dev, info.st_ino, leafName.c_str());
    status_t status = result.set_directory_path(resolved);
    if (status != B_OK)
        return status;
    *ref = result;
    return B_OK;
}
