#pragma once

#include <EntryRef.h>
#include <StorageDefs.h>

#include <string>

class BDirectory;
class BPath;

// A location in the file system, whether or not anything is there. With traverse set, a
// symbolic link at the location is followed to what it names; without, the entry is the
// link itself.
class BEntry
{
public:
    BEntry();
    BEntry(const char* path, bool traverse = false);
    BEntry(const entry_ref* ref, bool traverse = false);
    BEntry(const BDirectory* directory, const char* path, bool traverse = false);
    BEntry(const BEntry& other);
    BEntry& operator=(const BEntry& other);
    virtual ~BEntry();

    status_t InitCheck() const { return fStatus; }

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    status_t SetTo(const BDirectory* directory, const char* path, bool traverse = false);
    void Unset();

    // True when something (a final link included, dangling or not) is at the location.
    bool Exists() const;
    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;

    status_t GetPath(BPath* path) const;
    status_t GetRef(entry_ref* ref) const;
    status_t GetName(char* buffer) const;
    status_t GetParent(BEntry* parent) const;
    status_t GetParent(BDirectory* parent) const;

    // Removes the file, link or empty folder; the object keeps its location.
    status_t Remove();

    bool operator==(const BEntry& other) const;
    bool operator!=(const BEntry& other) const { return !(*this == other); }

    // For the rest of the kit: the absolute path, empty while uninitialised.
    const std::string& _Path() const { return fPath; }

private:
    status_t _SetPath(const std::string& path, bool traverse);

    std::string fPath;
    status_t fStatus = B_NO_INIT;
};
