#pragma once

#include <EntryRef.h>
#include <StorageDefs.h>

#include <string>

class BEntry;

// An absolute path name. Paths are kept without a trailing slash, "." or empty
// components; normalising also resolves ".." and symbolic links in the folder part.
class BPath
{
public:
    BPath();
    BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
    BPath(const entry_ref* ref);
    BPath(const BEntry* entry);
    BPath(const BPath& other);
    BPath& operator=(const BPath& other);
    ~BPath();

    status_t InitCheck() const { return fStatus; }

    // A relative path is taken from the current directory; leaf, when given, is appended
    // and must be relative.
    status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    void Unset();

    status_t Append(const char* path, bool normalize = false);

    // NULL while uninitialised.
    const char* Path() const;
    // The last component; empty for "/".
    const char* Leaf() const;
    // B_ENTRY_NOT_FOUND for "/".
    status_t GetParent(BPath* parent) const;

    bool operator==(const BPath& other) const;
    bool operator==(const char* path) const;
    bool operator!=(const BPath& other) const { return !(*this == other); }

private:
    std::string fPath;
    status_t fStatus = B_NO_INIT;
};
